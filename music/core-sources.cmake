# The player's core: no Windows header, so it also builds with the host compiler.
set(KX_MUSIC_CORE_SOURCES
  music/ModuleFile.cpp
  music/XmLoader.cpp
  music/XmEngine.cpp
  music/XmEffects.cpp
  music/XmMixer.cpp
  music/XmRender.cpp
  music/PlayPosition.cpp)
