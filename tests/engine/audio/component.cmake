# The AudioSource component and the audio service in the frame loop.
zc_add_test(audio_component_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_component_test.cpp ${CMAKE_CURRENT_LIST_DIR}/audio_rig.cpp
  LIBS zc_audio zc_assets PkgConfig::SNDFILE)
