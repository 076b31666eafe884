#include "engine/audio/audio_device.hpp"

#include "engine/audio/al_ext.hpp"
#include "engine/audio/detail.hpp"
#include "engine/core/log.hpp"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace zc::audio {

namespace detail {

struct Capture {
  SNDFILE* file = nullptr;
  std::filesystem::path path;
  CaptureFormat format = CaptureFormat::pcm16;
  std::int64_t frames = 0;
  bool failed = false;
  std::vector<short> pcm16;

  ~Capture() {
    if (file) sf_close(file);
  }

  void write(std::span<const float> block) {
    const auto frame_count = static_cast<sf_count_t>(block.size() / 2);
    sf_count_t written = 0;
    if (format == CaptureFormat::float32) {
      written = sf_writef_float(file, block.data(), frame_count);
    } else {
      // Full scale is 32768, as libsndfile reads 16-bit samples back as floats.
      pcm16.resize(block.size());
      std::transform(block.begin(), block.end(), pcm16.begin(), [](float sample) {
        return static_cast<short>(std::clamp(std::lrint(sample * 32768.0f), -32768L, 32767L));
      });
      written = sf_writef_short(file, pcm16.data(), frame_count);
    }
    frames += written;
    if (written != frame_count && !failed) {
      failed = true;
      log::error("audio: cannot write capture '{}': {}", path.string(), sf_strerror(file));
    }
  }
};

} // namespace detail

namespace {

constexpr int kChannels = 2;
constexpr std::int64_t kMaxRenderCall = 1 << 16;

const char* alc_error_name(ALCenum error) {
  switch (error) {
  case ALC_NO_ERROR:
    return "ALC_NO_ERROR";
  case ALC_INVALID_DEVICE:
    return "ALC_INVALID_DEVICE";
  case ALC_INVALID_CONTEXT:
    return "ALC_INVALID_CONTEXT";
  case ALC_INVALID_ENUM:
    return "ALC_INVALID_ENUM";
  case ALC_INVALID_VALUE:
    return "ALC_INVALID_VALUE";
  case ALC_OUT_OF_MEMORY:
    return "ALC_OUT_OF_MEMORY";
  default:
    return "unknown ALC error";
  }
}

// OpenAL Soft 1.19 takes an output device's period only from its config (period_size; it ignores
// ALC_REFRESH) and reads its config once, on the process's first ALC call. While the first device
// opens, ALSOFT_CONF names a file of ours, unless the user has pointed it at their own.
class FirstOpenConfig {
public:
  explicit FirstOpenConfig(const DeviceOptions& options) {
    static bool configured = false;
    if (std::exchange(configured, true)) return;
    if (std::getenv("ALSOFT_CONF")) {
      log::info("audio: ALSOFT_CONF is set; OpenAL Soft takes its period from that file");
      return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "zc-alsoft-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
      log::warning("audio: cannot write an OpenAL Soft config; the period stays its default");
      return;
    }
    // frequency too: period_size counts frames at the default rate, which is otherwise 44.1 kHz.
    const std::string text =
        "[general]\nfrequency = " + std::to_string(options.rate) +
        "\nperiod_size = " + std::to_string(std::clamp(options.period_frames, 64, 8192)) + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    path_ = pattern;
    if (written) setenv("ALSOFT_CONF", path_.c_str(), 1);
  }
  ~FirstOpenConfig() {
    if (path_.empty()) return;
    unsetenv("ALSOFT_CONF");
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  FirstOpenConfig(const FirstOpenConfig&) = delete;
  FirstOpenConfig& operator=(const FirstOpenConfig&) = delete;

private:
  std::string path_;
};

} // namespace

Result<std::unique_ptr<AudioDevice>> AudioDevice::open(const DeviceOptions& options) {
  const FirstOpenConfig config(options);
  std::unique_ptr<AudioDevice> device(new AudioDevice());
  const int rate = std::max(options.rate, 8000);
  // The limiter would delay everything by its 1 ms look-ahead, and HRTF would filter what is
  // plain 2-D sound.
  const ALCint no_filters[] = {ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE};

  ALCdevice* dev = nullptr;
  ALCcontext* ctx = nullptr;
  if (!options.headless) {
    const std::string shown = options.output_name.empty() ? "default" : options.output_name;
    dev = alcOpenDevice(options.output_name.empty() ? nullptr : options.output_name.c_str());
    if (dev) {
      const int period = std::clamp(options.period_frames, 64, 8192);
      ctx = alcCreateContext(dev, al::output_attributes(rate, rate / period).data());
      if (!ctx) {
        log::error("audio: cannot start output device '{}': {}; mixing into a discarded "
                   "loopback device instead",
                   shown, alc_error_name(alcGetError(dev)));
        alcCloseDevice(dev);
        dev = nullptr;
      }
    } else {
      log::error("audio: cannot open output device '{}': {}; mixing into a discarded loopback "
                 "device instead",
                 shown, alc_error_name(alcGetError(nullptr)));
    }
  }

  if (ctx) {
    device->kind_ = DeviceKind::output;
    ALCint granted_rate = 0;
    ALCint refresh = 0;
    alcGetIntegerv(dev, ALC_FREQUENCY, 1, &granted_rate);
    alcGetIntegerv(dev, ALC_REFRESH, 1, &refresh);
    const std::int64_t latency_ns = al::latency_ns(dev);
    device->rate_ = granted_rate;
    device->period_frames_ = refresh > 0 ? granted_rate / refresh : 0;
    device->name_ = alcGetString(dev, ALC_DEVICE_SPECIFIER);
    log::info("audio: output '{}' at {} Hz, {} frames a period (refresh {} Hz, asked {} frames), "
              "latency {:.1f} ms",
              device->name_, granted_rate, device->period_frames_, refresh, options.period_frames,
              static_cast<double>(latency_ns) / 1e6);
  } else {
    device->kind_ = options.headless ? DeviceKind::loopback : DeviceKind::discard;
    if (const char* missing = al::loopback_missing()) return Error{missing};
    dev = al::open_loopback();
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,
                                 rate,
                                 no_filters[0],
                                 no_filters[1],
                                 no_filters[2],
                                 no_filters[3],
                                 0};
    ctx = dev ? alcCreateContext(dev, attributes) : nullptr;
    if (!ctx) {
      Error error{std::string("cannot open a loopback device: ") +
                  alc_error_name(alcGetError(dev))};
      if (dev) alcCloseDevice(dev);
      return error;
    }
    device->rate_ = rate;
    device->name_ = alcGetString(dev, ALC_DEVICE_SPECIFIER);
    log::info("audio: loopback device at {} Hz, stereo float, mixed in step with the game clock",
              rate);
  }

  device->context_ = std::make_shared<detail::Context>(dev, ctx);
  device->context_->bind();
  device->pool_ = std::make_shared<detail::Pool>(
      device->context_, static_cast<std::size_t>(std::max(options.one_shot_voices, 1)));
  return device;
}

AudioDevice::~AudioDevice() {
  if (!capture_) return;
  if (const Status finished = finish_capture(); !finished)
    log::error("audio: {}", finished.error());
}

void AudioDevice::set_volume(float volume) {
  volume_ = std::max(volume, 0.0f);
  context_->bind();
  alListenerf(AL_GAIN, volume_);
}

std::span<const float> AudioDevice::render(std::int64_t frames) {
  if (!is_loopback() || frames <= 0) return {};
  block_.resize(static_cast<std::size_t>(frames * kChannels));
  for (std::int64_t done = 0; done < frames;) {
    const std::int64_t count = std::min(frames - done, kMaxRenderCall);
    al::render_loopback(context_->device, block_.data() + done * kChannels,
                        static_cast<ALCsizei>(count));
    done += count;
  }
  frames_rendered_ += frames;
  if (capture_) capture_->write(block_);
  return block_;
}

std::span<const float> AudioDevice::render_until(double seconds) {
  if (!std::isfinite(seconds)) return {};
  return render(std::llround(seconds * rate_) - frames_rendered_);
}

Status AudioDevice::start_capture(const std::filesystem::path& path, CaptureFormat format) {
  const std::string cannot = "cannot capture '" + path.string() + "': ";
  if (!is_loopback()) {
    return Error{cannot + "the output device mixes on OpenAL's own thread and gives nothing "
                          "back; capture needs a headless (loopback) device"};
  }
  if (capture_) return Error{cannot + "already capturing '" + capture_->path.string() + "'"};
  SF_INFO info{};
  info.samplerate = rate_;
  info.channels = kChannels;
  info.format =
      SF_FORMAT_WAV | (format == CaptureFormat::pcm16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return Error{cannot + sf_strerror(nullptr)};
  capture_ = std::make_unique<detail::Capture>();
  capture_->file = file;
  capture_->path = path;
  capture_->format = format;
  log::info("audio: capturing the mix to '{}'", path.string());
  return {};
}

Status AudioDevice::finish_capture() {
  if (!capture_) return Error{"no capture to finish"};
  const std::unique_ptr<detail::Capture> capture = std::move(capture_);
  const int closed = sf_close(std::exchange(capture->file, nullptr));
  const std::string file = capture->path.string();
  if (capture->failed) return Error{"capture '" + file + "' is incomplete: a write failed"};
  if (closed != 0) {
    return Error{"cannot finish capture '" + file + "': " + sf_error_number(closed)};
  }
  log::info("audio: captured {} frames to '{}'", capture->frames, file);
  return {};
}

} // namespace zc::audio
