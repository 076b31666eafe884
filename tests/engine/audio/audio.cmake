# Mixing through OpenAL Soft's loopback device: clips, sources, captures.
zc_add_test(audio_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/clip_test.cpp ${CMAKE_CURRENT_LIST_DIR}/playback_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/capture_test.cpp ${CMAKE_CURRENT_LIST_DIR}/audio_rig.cpp
  LIBS zc_audio PkgConfig::SNDFILE)
