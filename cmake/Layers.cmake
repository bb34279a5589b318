# The floors of the source tree, lowest first: each folder with the folders it builds
# on directly. CMakeLists.txt links each folder's target by this table, and
# CheckLayering.cmake allows a folder's code the headers of exactly these folders and
# of the ones below them. Subfolders belong to their folder.
#   "<folder>|<uses>" (uses separated by commas)
set(KX_LAYERS
  "include|"                       # what other programs share with Kestrix: the engine plug-in
                                   # interface, how the main window is found
  "platform|include"
  "look|"                          # the program's look, also the engine's and IcoSweep's
  "settings|platform"
  "quarantine|settings"            # the quarantine and the detection history, without windows
  "scanning|settings,quarantine"
  "scanui|scanning"
  "music|platform"
  "updates|scanning"
  "repair|scanning"
  "panels|scanui,music,updates,repair"
  "app|panels,look"
  "installer|updates"              # the setup helper the installer runs (installer/helper)
  "GRAVLOK Engine|platform,look"
  "IcoSweep|repair,look"
  "resource|"
  "others|include"                 # the installer's plug-ins, built for i686 on their own
  "native|music"
  "bench|app"
  "tests|app,installer,GRAVLOK Engine,others")   # the installer plug-ins' rules are tested too

# The library each folder builds; folders without one build programs of their own.
set(KX_LAYER_LIBRARY_platform kxplatform)
set(KX_LAYER_LIBRARY_look kxlook)
set(KX_LAYER_LIBRARY_settings kxsettings)
set(KX_LAYER_LIBRARY_quarantine kxquarantine)
set(KX_LAYER_LIBRARY_scanning kxscanning)
set(KX_LAYER_LIBRARY_scanui kxscanui)
set(KX_LAYER_LIBRARY_music kxmusic)
set(KX_LAYER_LIBRARY_updates kxupdates)
set(KX_LAYER_LIBRARY_repair kxrepair)
set(KX_LAYER_LIBRARY_panels kxpanels)
set(KX_LAYER_LIBRARY_app kxapp)
set(KX_LAYER_LIBRARY_installer kxsetuphelper)

# The folders `folder` builds on directly.
function(kx_layer_uses folder out)
  set(uses "")
  foreach(entry IN LISTS KX_LAYERS)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    if(name STREQUAL folder)
      list(LENGTH parts count)
      if(count GREATER 1)
        list(GET parts 1 listed)
        string(REPLACE "," ";" uses "${listed}")
      endif()
      set(${out} "${uses}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "the folder \"${folder}\" is not in cmake/Layers.cmake")
endfunction()

# Every folder of the table, in table order.
function(kx_layer_folders out)
  set(folders "")
  foreach(entry IN LISTS KX_LAYERS)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    list(APPEND folders "${name}")
  endforeach()
  set(${out} "${folders}" PARENT_SCOPE)
endfunction()

# `folder` itself and every folder below it.
function(kx_layer_allowed folder out)
  set(allowed "${folder}")
  set(todo "${folder}")
  while(todo)
    list(POP_FRONT todo current)
    kx_layer_uses("${current}" uses)
    foreach(used IN LISTS uses)
      if(NOT used IN_LIST allowed)
        list(APPEND allowed "${used}")
        list(APPEND todo "${used}")
      endif()
    endforeach()
  endwhile()
  set(${out} "${allowed}" PARENT_SCOPE)
endfunction()

# The libraries a target of `folder` links: those of the folders it uses directly
# (theirs come with them).
function(kx_layer_libraries folder out)
  kx_layer_uses("${folder}" uses)
  set(libraries "")
  foreach(used IN LISTS uses)
    if(DEFINED KX_LAYER_LIBRARY_${used})
      list(APPEND libraries ${KX_LAYER_LIBRARY_${used}})
    endif()
  endforeach()
  set(${out} "${libraries}" PARENT_SCOPE)
endfunction()
