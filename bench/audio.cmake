# Latency from Source::play() to the first sound out of the mixer.
add_executable(audio_latency ${CMAKE_CURRENT_LIST_DIR}/audio_latency.cpp)
target_link_libraries(audio_latency PRIVATE zc_audio benchmark::benchmark zc_flags)
