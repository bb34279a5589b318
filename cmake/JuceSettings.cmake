# The JUCE configuration shared by the prebuilt JUCE library and everything that
# includes JUCE's headers. Both sides must agree, or class layouts differ.
set(KX_JUCE_MODULES
  juce_core juce_events juce_data_structures juce_graphics
  juce_gui_basics juce_gui_extra juce_cryptography)

set(KX_JUCE_DEFINITIONS
  NDEBUG=1
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STANDALONE_APPLICATION=1
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_INCLUDE_ZLIB_CODE=0
  JUCE_INCLUDE_PNGLIB_CODE=0
  JUCE_INCLUDE_JPEGLIB_CODE=0
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_USE_DARK_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_CHECK_MEMORY_LEAKS=0
  JUCE_DONT_DECLARE_PROJECTINFO=1
  UNICODE _UNICODE)
foreach(m IN LISTS KX_JUCE_MODULES)
  list(APPEND KX_JUCE_DEFINITIONS JUCE_MODULE_AVAILABLE_${m}=1)
endforeach()

# System libraries JUCE's Windows code needs (its #pragma comment(lib) is MSVC-only).
set(KX_JUCE_SYSTEM_LIBS
  version winmm wininet ws2_32 wsock32 shlwapi imm32 ole32 oleaut32 uuid comdlg32
  gdi32 user32 kernel32 shell32 advapi32 rpcrt4 comctl32 dwmapi setupapi crypt32
  opengl32 d2d1 dwrite dxgi)
