#pragma once
// A decoded sound (WAV, AIFF, FLAC, Ogg Vorbis or Opus) held by OpenAL as one buffer, shared by
// the sources that play it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zc::audio {

namespace detail {
struct Context;
struct Pool;
struct ClipMaker;
} // namespace detail

enum class SampleType { int16, float32 };

// A decoded sound as interleaved floats (1.0 = full scale), to be processed before it becomes a
// clip (AudioDevice::make_clip).
struct Samples {
  std::vector<float> data;
  int rate = 0;
  int channels = 0;
};

class Clip {
public:
  ~Clip();
  Clip(const Clip&) = delete;
  Clip& operator=(const Clip&) = delete;

  // The asset name: the file name without its extension.
  const std::string& name() const { return name_; }
  int sample_rate() const { return sample_rate_; }
  int channels() const { return channels_; }
  std::int64_t frames() const { return frames_; }
  double seconds() const { return static_cast<double>(frames_) / sample_rate_; }
  // Integer sources of 16 bits or fewer stay 16-bit; everything else (24/32-bit, float,
  // compressed) is kept as float.
  SampleType sample_type() const { return sample_type_; }

private:
  friend class AudioDevice;
  friend class Source;
  friend struct detail::Pool;
  friend struct detail::ClipMaker;
  Clip() = default;

  std::shared_ptr<detail::Context> context_;
  unsigned buffer_ = 0;
  std::string name_;
  int sample_rate_ = 0;
  int channels_ = 0;
  std::int64_t frames_ = 0;
  SampleType sample_type_ = SampleType::int16;
};

} // namespace zc::audio
