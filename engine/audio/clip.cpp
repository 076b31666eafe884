// Sounds from bytes: told apart by their first bytes, then decoded by libsndfile, or by
// libvorbisfile for Ogg Vorbis (libsndfile 1.2 loses the stream's setup when a header is cut
// short; libvorbisfile frees all it made on every failure).
#include "engine/audio/clip.hpp"

#include "engine/audio/al_ext.hpp"
#include "engine/audio/audio_device.hpp"
#include "engine/audio/detail.hpp"
#include "engine/core/text_file.hpp"

#include <sndfile.h>
// The web build has no libvorbis: the content ships WAV, and an Ogg clip there is refused.
#if !defined(__EMSCRIPTEN__)
#include <vorbis/vorbisfile.h>
#endif

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace zc::audio {

namespace {

// About 11 minutes of 48 kHz stereo: far past any sound effect, short of a hostile header's
// claim exhausting memory.
constexpr std::size_t kMaxSamples = std::size_t{1} << 26;
constexpr sf_count_t kReadFrames = 4096;
// A sound file: six minutes of 16-bit stereo at 48 kHz. A larger one is refused by its size,
// before a byte of it is read.
constexpr std::size_t kMaxClipFileBytes = std::size_t{64} * 1024 * 1024;
// Enough to tell the kinds apart, the first packet of an Ogg stream included.
constexpr std::size_t kHeadBytes = 512;

enum class SoundKind { sndfile, vorbis };

bool starts(std::span<const std::byte> bytes, std::size_t at, std::string_view text) {
  if (at > bytes.size() || text.size() > bytes.size() - at) return false;
  return std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

// WAV, AIFF, FLAC and Ogg (Vorbis, Opus, FLAC) by their first bytes; anything else is refused
// before a decoder sees it.
Result<SoundKind> sound_kind(std::span<const std::byte> bytes) {
  const bool wave =
      (starts(bytes, 0, "RIFF") || starts(bytes, 0, "RIFX") || starts(bytes, 0, "RF64")) &&
      starts(bytes, 8, "WAVE");
  const bool aiff =
      starts(bytes, 0, "FORM") && (starts(bytes, 8, "AIFF") || starts(bytes, 8, "AIFC"));
  if (wave || aiff || starts(bytes, 0, "fLaC")) return SoundKind::sndfile;
  if (starts(bytes, 0, "OggS")) {
    // The first page's first packet names the codec; it follows the page's segment table.
    if (bytes.size() < 27) return Error{"an Ogg file cut short"};
    const std::size_t packet = 27 + std::to_integer<std::size_t>(bytes[26]);
    return starts(bytes, packet, "\x01vorbis") ? SoundKind::vorbis : SoundKind::sndfile;
  }
  return Error{"not a WAV, AIFF, FLAC or Ogg sound"};
}

struct Memory {
  std::span<const std::byte> bytes;
  sf_count_t position = 0;
};

Memory& memory(void* user) { return *static_cast<Memory*>(user); }

sf_count_t memory_length(void* user) { return static_cast<sf_count_t>(memory(user).bytes.size()); }

sf_count_t memory_seek(sf_count_t offset, int whence, void* user) {
  Memory& m = memory(user);
  const auto size = static_cast<sf_count_t>(m.bytes.size());
  sf_count_t base = 0;
  if (whence == SEEK_CUR) base = m.position;
  if (whence == SEEK_END) base = size;
  m.position = std::clamp<sf_count_t>(base + offset, 0, size);
  return m.position;
}

sf_count_t memory_read(void* out, sf_count_t count, void* user) {
  Memory& m = memory(user);
  const sf_count_t n =
      std::clamp<sf_count_t>(count, 0, static_cast<sf_count_t>(m.bytes.size()) - m.position);
  if (n > 0) std::memcpy(out, m.bytes.data() + m.position, static_cast<std::size_t>(n));
  m.position += n;
  return n;
}

sf_count_t memory_tell(void* user) { return memory(user).position; }

bool keeps_16_bits(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
  case SF_FORMAT_PCM_S8:
  case SF_FORMAT_PCM_U8:
  case SF_FORMAT_PCM_16:
  case SF_FORMAT_ULAW:
  case SF_FORMAT_ALAW:
  case SF_FORMAT_IMA_ADPCM:
  case SF_FORMAT_MS_ADPCM:
  case SF_FORMAT_DPCM_8:
  case SF_FORMAT_DPCM_16:
    return true;
  default:
    return false;
  }
}

struct Pcm {
  SampleType type = SampleType::int16;
  std::vector<short> s16;
  std::vector<float> f32;
  int rate = 0;
  int channels = 0;
  std::int64_t frames = 0;
};

template <class T, class Read>
bool read_all(SNDFILE* file, int channels, std::vector<T>& out, Read read) {
  std::vector<T> chunk(static_cast<std::size_t>(kReadFrames * channels));
  for (;;) {
    const sf_count_t got = read(file, chunk.data(), kReadFrames);
    if (got <= 0) return true;
    const auto samples = static_cast<std::size_t>(got * channels);
    if (out.size() + samples > kMaxSamples) return false;
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(samples));
  }
}

Status decode_sndfile(std::span<const std::byte> bytes, Pcm& pcm) {
  Memory source{bytes};
  SF_VIRTUAL_IO io{memory_length, memory_seek, memory_read, nullptr, memory_tell};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &source);
  if (!file) return Error{sf_strerror(nullptr)};
  struct Closer {
    SNDFILE* file;
    ~Closer() { sf_close(file); }
  } closer{file};

  if (info.channels < 1 || info.channels > 2)
    return Error{std::to_string(info.channels) + " channels; only mono and stereo are played"};
  if (info.samplerate <= 0) return Error{"no sample rate"};
  pcm.rate = info.samplerate;
  pcm.channels = info.channels;
  pcm.type = keeps_16_bits(info.format) ? SampleType::int16 : SampleType::float32;
  const bool fits = pcm.type == SampleType::int16
                        ? read_all(file, info.channels, pcm.s16, sf_readf_short)
                        : read_all(file, info.channels, pcm.f32, sf_readf_float);
  if (!fits) return Error{"too long for a sound clip"};
  return {};
}

#if !defined(__EMSCRIPTEN__)
std::size_t vorbis_read(void* out, std::size_t size, std::size_t count, void* user) {
  if (size == 0) return 0;
  const sf_count_t wanted = static_cast<sf_count_t>(std::min<std::size_t>(
      size * count, static_cast<std::size_t>(std::numeric_limits<sf_count_t>::max())));
  return static_cast<std::size_t>(memory_read(out, wanted, user)) / size;
}

int vorbis_seek(void* user, ogg_int64_t offset, int whence) {
  Memory& m = memory(user);
  const auto size = static_cast<ogg_int64_t>(m.bytes.size());
  ogg_int64_t base = 0;
  if (whence == SEEK_CUR) base = m.position;
  if (whence == SEEK_END) base = size;
  if (offset < -base || offset > size - base) return -1;
  m.position = base + offset;
  return 0;
}

long vorbis_tell(void* user) { return static_cast<long>(memory(user).position); }

Status decode_vorbis(std::span<const std::byte> bytes, Pcm& pcm) {
  Memory source{bytes};
  OggVorbis_File file;
  // On failure it has freed what it made already.
  if (ov_open_callbacks(&source, &file, nullptr, 0,
                        ov_callbacks{vorbis_read, vorbis_seek, nullptr, vorbis_tell}) < 0) {
    return Error{"not an Ogg Vorbis stream it can read"};
  }
  struct Closer {
    OggVorbis_File& file;
    ~Closer() { ov_clear(&file); }
  } closer{file};
  const vorbis_info* info = ov_info(&file, -1);
  if (!info || info->channels < 1 || info->channels > 2) {
    return Error{std::to_string(info ? info->channels : 0) +
                 " channels; only mono and stereo are played"};
  }
  if (info->rate <= 0 || info->rate > std::numeric_limits<int>::max()) {
    return Error{"no sample rate"};
  }
  pcm.rate = static_cast<int>(info->rate);
  pcm.channels = info->channels;
  pcm.type = SampleType::float32;
  for (;;) {
    float** planes = nullptr;
    int section = 0;
    const long got = ov_read_float(&file, &planes, static_cast<int>(kReadFrames), &section);
    if (got == OV_HOLE) continue;
    // Damage further on ends the sound where it starts, as libsndfile's reading does.
    if (got <= 0) return {};
    const vorbis_info* now = ov_info(&file, section);
    if (!now || now->channels != pcm.channels) return Error{"its streams differ in channels"};
    const auto frames = static_cast<std::size_t>(got);
    if (pcm.f32.size() + frames * static_cast<std::size_t>(pcm.channels) > kMaxSamples) {
      return Error{"too long for a sound clip"};
    }
    for (std::size_t i = 0; i < frames; ++i) {
      for (int c = 0; c < pcm.channels; ++c) pcm.f32.push_back(planes[c][i]);
    }
  }
}
#else
Status decode_vorbis(std::span<const std::byte>, Pcm&) {
  return Error{"Ogg Vorbis is not in the browser build; use WAV"};
}
#endif

Status decode(std::span<const std::byte> bytes, Pcm& pcm) {
  if (bytes.empty()) return Error{"no data"};
  const Result<SoundKind> kind = sound_kind(bytes.first(std::min(bytes.size(), kHeadBytes)));
  if (!kind) return Error{kind.error()};
  Status decoded =
      *kind == SoundKind::vorbis ? decode_vorbis(bytes, pcm) : decode_sndfile(bytes, pcm);
  if (!decoded) return decoded;
  const std::size_t samples = pcm.type == SampleType::int16 ? pcm.s16.size() : pcm.f32.size();
  if (samples == 0) return Error{"no audio frames"};
  pcm.frames = static_cast<std::int64_t>(samples) / pcm.channels;
  return {};
}

ALenum al_format(const Pcm& pcm) {
  if (pcm.type == SampleType::int16) {
    return pcm.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  }
  return pcm.channels == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32;
}

} // namespace

// Makes a clip of decoded PCM: one OpenAL buffer holding it.
struct detail::ClipMaker {
  static Result<std::shared_ptr<const Clip>> upload(const std::shared_ptr<Context>& context,
                                                    const Pcm& pcm, std::string_view file_name);
};

Result<std::shared_ptr<const Clip>>
detail::ClipMaker::upload(const std::shared_ptr<Context>& context, const Pcm& pcm,
                          std::string_view file_name) {
  context->bind();
  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  const void* data = pcm.type == SampleType::int16 ? static_cast<const void*>(pcm.s16.data())
                                                   : static_cast<const void*>(pcm.f32.data());
  const std::size_t bytes_size = pcm.type == SampleType::int16 ? pcm.s16.size() * sizeof(short)
                                                               : pcm.f32.size() * sizeof(float);
  ALenum error = alGetError();
  if (error == AL_NO_ERROR) {
    alBufferData(buffer, al_format(pcm), data, static_cast<ALsizei>(bytes_size), pcm.rate);
    error = alGetError();
  }
  if (error != AL_NO_ERROR) {
    alDeleteBuffers(1, &buffer);
    return Error{"cannot hold '" + std::string(file_name) +
                 "' in an OpenAL buffer: " + detail::al_error_text(error)};
  }

  auto clip = std::shared_ptr<Clip>(new Clip());
  clip->context_ = context;
  clip->buffer_ = buffer;
  clip->name_ = std::filesystem::path(file_name).stem().string();
  clip->sample_rate_ = pcm.rate;
  clip->channels_ = pcm.channels;
  clip->frames_ = pcm.frames;
  clip->sample_type_ = pcm.type;
  return std::shared_ptr<const Clip>(std::move(clip));
}

Clip::~Clip() {
  context_->bind();
  alDeleteBuffers(1, &buffer_);
}

Result<std::shared_ptr<const Clip>> AudioDevice::decode_clip(std::span<const std::byte> bytes,
                                                             std::string_view file_name) {
  Pcm pcm;
  if (const Status decoded = decode(bytes, pcm); !decoded) {
    return Error{"cannot decode '" + std::string(file_name) + "': " + decoded.error()};
  }
  return detail::ClipMaker::upload(context_, pcm, file_name);
}

Result<Samples> AudioDevice::decode_samples(std::span<const std::byte> bytes,
                                            std::string_view file_name) {
  Pcm pcm;
  if (const Status decoded = decode(bytes, pcm); !decoded) {
    return Error{"cannot decode '" + std::string(file_name) + "': " + decoded.error()};
  }
  Samples samples{std::move(pcm.f32), pcm.rate, pcm.channels};
  if (pcm.type == SampleType::int16) {
    constexpr float kFullScale = 32768.0f;
    samples.data.reserve(pcm.s16.size());
    for (const short s : pcm.s16) samples.data.push_back(static_cast<float>(s) / kFullScale);
  }
  return samples;
}

Result<std::shared_ptr<const Clip>> AudioDevice::make_clip(const Samples& samples,
                                                           std::string_view name) {
  if (samples.channels < 1 || samples.channels > 2 || samples.rate <= 0 || samples.data.empty() ||
      samples.data.size() % static_cast<std::size_t>(samples.channels)) {
    return Error{"cannot make clip '" + std::string(name) + "': not whole mono or stereo frames"};
  }
  Pcm pcm;
  pcm.type = SampleType::float32;
  pcm.f32 = samples.data;
  pcm.rate = samples.rate;
  pcm.channels = samples.channels;
  pcm.frames = static_cast<std::int64_t>(samples.data.size()) / samples.channels;
  return detail::ClipMaker::upload(context_, pcm, name);
}

namespace {

// The file's bytes once its size and the kind its first bytes name are acceptable: a large file
// that is no sound is refused before it is read whole.
Result<std::string> read_sound_file(const std::filesystem::path& path) {
  const auto cannot_read = [&path](const std::string& why) {
    return Error{"cannot read '" + path.string() + "': " + why};
  };
  const Result<std::string> head = read_file_head(path, kHeadBytes, kMaxClipFileBytes);
  if (!head) return cannot_read(head.error());
  if (const auto kind = sound_kind(std::as_bytes(std::span(head->data(), head->size()))); !kind) {
    return Error{"cannot decode '" + path.filename().string() + "': " + kind.error()};
  }
  Result<std::string> bytes = read_text_file(path, kMaxClipFileBytes);
  if (!bytes) return cannot_read(bytes.error());
  return bytes;
}

} // namespace

Result<std::shared_ptr<const Clip>> AudioDevice::load_clip(const std::filesystem::path& path) {
  const auto bytes = read_sound_file(path);
  if (!bytes) return Error{bytes.error()};
  return decode_clip(std::as_bytes(std::span(bytes->data(), bytes->size())),
                     path.filename().string());
}

Result<Samples> AudioDevice::load_samples(const std::filesystem::path& path) {
  const auto bytes = read_sound_file(path);
  if (!bytes) return Error{bytes.error()};
  return decode_samples(std::as_bytes(std::span(bytes->data(), bytes->size())),
                        path.filename().string());
}

} // namespace zc::audio
