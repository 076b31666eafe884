# Opening an output device, on OpenAL Soft's null backend so that no sound card is needed.
zc_add_test(audio_output_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/output_test.cpp ${CMAKE_CURRENT_LIST_DIR}/audio_rig.cpp
  LIBS zc_audio PkgConfig::SNDFILE)
