#pragma once
// OpenAL Soft's extensions as the engine uses them. The browser's OpenAL (emscripten's, over
// WebAudio) has no alext.h, no loopback device and no device clock: there the values are named
// here, the loopback device does not open and the latency is unknown.
#include <cstdint>
#include <vector>

#if defined(__EMSCRIPTEN__)
#include <AL/al.h>
#include <AL/alc.h>

#define AL_DIRECT_CHANNELS_SOFT 0x1033
#define AL_FORMAT_MONO_FLOAT32 0x10010
#define AL_FORMAT_STEREO_FLOAT32 0x10011
#define ALC_FORMAT_CHANNELS_SOFT 0x1990
#define ALC_FORMAT_TYPE_SOFT 0x1991
#define ALC_FLOAT_SOFT 0x1406
#define ALC_STEREO_SOFT 0x1501
#define ALC_HRTF_SOFT 0x1992
#define ALC_OUTPUT_LIMITER_SOFT 0x199A

namespace zc::audio::al {
inline const char* loopback_missing() {
  return "the browser's OpenAL has no loopback device: headless runs and audio capture are "
         "desktop-only";
}
// The browser's context takes its rate and HRTF, and refuses any other attribute.
inline std::vector<ALCint> output_attributes(int rate, int) {
  return {ALC_FREQUENCY, rate, ALC_HRTF_SOFT, ALC_FALSE, 0};
}
inline ALCdevice* open_loopback() { return nullptr; }
inline void render_loopback(ALCdevice*, float*, ALCsizei) {}
inline std::int64_t latency_ns(ALCdevice*) { return 0; }
} // namespace zc::audio::al
#else
#include <AL/alext.h>

namespace zc::audio::al {
inline const char* loopback_missing() {
  return alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")
             ? nullptr
             : "OpenAL has no loopback device (ALC_SOFT_loopback)";
}
// A period of rate / refresh frames, no HRTF and no limiter (see AudioDevice::open).
inline std::vector<ALCint> output_attributes(int rate, int refresh) {
  return {
      ALC_FREQUENCY, rate, ALC_REFRESH, refresh, ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT,
      ALC_FALSE,     0};
}
inline ALCdevice* open_loopback() { return alcLoopbackOpenDeviceSOFT(nullptr); }
inline void render_loopback(ALCdevice* device, float* out, ALCsizei frames) {
  alcRenderSamplesSOFT(device, out, frames);
}
inline std::int64_t latency_ns(ALCdevice* device) {
  ALCint64SOFT latency = 0;
  alcGetInteger64vSOFT(device, ALC_DEVICE_LATENCY_SOFT, 1, &latency);
  return latency;
}
} // namespace zc::audio::al
#endif
