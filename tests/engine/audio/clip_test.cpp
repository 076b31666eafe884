/*
 * Feeds sound files, good and broken, to a headless device and checks the clip or the error it
 * returns. Good files are written through libsndfile, decoded and then played, so the rendered
 * samples are checked as well as the clip's properties. Broken ones must give an error that names
 * the file, and oversized or special files must be refused quickly.
 */
#include "tests/engine/audio/audio_rig.hpp"
#include "tests/support/hostile_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

namespace zc::audio::test {
namespace {

struct Encoded {
  const char* file;
  int format;
  int channels;
  int rate;
  // The sample type the decoded clip holds in memory, which need not be the file's own: 24-bit PCM
  // becomes float32.
  SampleType kept_as;
  // Found by GoogleTest when it prints the parameter, so a failure shows the file name instead of
  // raw bytes.
  friend void PrintTo(const Encoded& encoded, std::ostream* out) { *out << encoded.file; }
};

class AudioClipDecode : public testing::TestWithParam<Encoded> {};

TEST_P(AudioClipDecode, KeepsNameLengthRateAndChannels) {
  const Encoded& encoded = GetParam();
  zc::test::TempDir dir;
  const auto path = dir / encoded.file;
  std::vector<float> samples;
  // Repeats each mono sample once a channel, which gives interleaved frames with the same signal
  // on all channels.
  for (const float s : sine(440.0, 0.25, 0.5f, encoded.rate)) {
    samples.insert(samples.end(), static_cast<std::size_t>(encoded.channels), s);
  }
  write_sound(path, samples, encoded.channels, encoded.rate, encoded.format);

  Rig rig;
  const auto result = rig.device().decode_clip(read_bytes(path), encoded.file);
  ASSERT_TRUE(result) << result.error();
  const Clip& clip = **result;
  EXPECT_EQ(clip.name(), std::filesystem::path(encoded.file).stem().string());
  EXPECT_EQ(clip.channels(), encoded.channels);
  EXPECT_EQ(clip.sample_rate(), encoded.rate);
  EXPECT_NEAR(clip.seconds(), 0.25, 1e-6);
  EXPECT_EQ(clip.sample_type(), encoded.kept_as);

  // It sounds as written, at its own rate: 440 Hz crosses zero 880 times a second.
  Source source(rig.device());
  source.set_clip(*result);
  source.play();
  rig.run_until(0.2);
  // 0.2 s at 880 crossings a second is 176. A clip played at the device's rate instead of its own
  // would miss it: 44100 Hz data at 48000 gives about 192.
  EXPECT_NEAR(zero_crossings(rig.left(), 0, std::ssize(rig.left())), 176, 2);
}

// 16-bit PCM stays int16, in WAV, FLAC and AIFF alike; the float, 24-bit, Vorbis and Opus files
// are kept as float32.
INSTANTIATE_TEST_SUITE_P(
    Formats, AudioClipDecode,
    testing::Values(
        Encoded{"tap.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, SampleType::int16},
        Encoded{"wide.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, SampleType::float32},
        Encoded{"deep.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 48000, SampleType::float32},
        Encoded{"chime.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 48000, SampleType::int16},
        Encoded{"pad.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 44100, SampleType::float32},
        Encoded{"duet.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 48000, SampleType::float32},
        Encoded{"call.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 1, 48000, SampleType::float32},
        Encoded{"bell.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 44100, SampleType::int16}));

TEST(AudioClip, LoadsFromAPathUnderItsFileStem) {
  zc::test::TempDir dir;
  // The second dot shows that only the last extension is dropped from the name.
  write_sound(dir / "click.v2.wav", sine(1000.0, 0.01), 1, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  Rig rig;
  const auto result = rig.device().load_clip(dir / "click.v2.wav");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)->name(), "click.v2");

  const auto missing = rig.device().load_clip(dir / "absent.wav");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("absent.wav"), std::string::npos) << missing.error();
}

struct Garbage {
  const char* name;
  std::vector<std::byte> bytes;
};

// The characters alone, without a terminating zero.
std::vector<std::byte> text(const std::string& s) {
  const auto bytes = std::as_bytes(std::span(s));
  return {bytes.begin(), bytes.end()};
}

// A valid 16-bit WAV of 480 frames cut to its first keep_bytes; a larger number leaves the file
// whole.
std::vector<std::byte> encoded(int channels, std::size_t keep_bytes) {
  zc::test::TempDir dir;
  write_sound(dir / "x.wav", std::vector<float>(480 * static_cast<std::size_t>(channels), 0.5f),
              channels, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  auto bytes = read_bytes(dir / "x.wav");
  bytes.resize(std::min(bytes.size(), keep_bytes));
  return bytes;
}

TEST(AudioClip, UndecodableBytesGiveAnErrorAndNoClip) {
  // A plain PCM WAV header takes 44 bytes, so 30 ends inside it and 44 leaves no samples. The
  // six-channel file has 5760 bytes of samples, far below 1 << 20, so it is whole and its channel
  // count is what gets it refused.
  const Garbage cases[] = {
      {"empty", {}},
      {"text", text("this is not a sound file, it only says so at length")},
      {"truncated header", encoded(1, 30)},
      {"header without frames", encoded(1, 44)},
      {"six channels", encoded(6, 1 << 20)},
  };
  Rig rig;
  for (const Garbage& garbage : cases) {
    SCOPED_TRACE(garbage.name);
    const auto result = rig.device().decode_clip(garbage.bytes, "bad.wav");
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("bad.wav"), std::string::npos) << result.error();
  }
}

TEST(AudioClip, AnOggVorbisCutShortAnywhereGivesAnErrorAndKeepsNothing) {
  zc::test::TempDir dir;
  write_sound(dir / "x.ogg", sine(440.0, 0.5), 1, kRate, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
  const std::vector<std::byte> whole = read_bytes(dir / "x.ogg");
  Rig rig;
  // Inside the first page, in the setup header, and before any audio: libsndfile 1.2 lost the
  // stream's setup on each of these (the sanitizer build's leak check sees it).
  for (const std::size_t kept :
       {std::size_t{30}, std::size_t{58}, std::size_t{200}, std::size_t{1000}, whole.size() / 2}) {
    SCOPED_TRACE(kept);
    const auto cut = std::span(whole).first(kept);
    const auto result = rig.device().decode_clip(cut, "cut.ogg");
    // A cut may leave enough to decode. The clip must then be shorter than the 24000 frames
    // written.
    if (result) {
      EXPECT_LT((*result)->frames(), kRate / 2) << "only what arrived";
      continue;
    }
    EXPECT_THAT(result.error(), ::testing::HasSubstr("cut.ogg"));
  }
}

TEST(AudioClip, AFileIsCheckedByItsSizeAndKindBeforeItIsReadWhole) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* error;
  };
  // The length is passed explicitly so that the string is exactly the 16 bytes up to and including
  // "fmt ". The size field, little-endian, reads just under 2 GiB, in keeping with the file behind
  // it.
  const std::string wave_header = std::string("RIFF\xFF\xFF\xFF\x7FWAVEfmt ", 16);
  // The 60 MiB file stays under the 64 MiB bound on purpose, so it passes the size check and has
  // to be refused for its kind.
  const Case cases[] = {
      {"a sparse 2 GiB file behind a WAV header",
       [&](const auto& f) { zc::test::make_sparse(f, std::uintmax_t{2} << 30, wave_header); },
       "larger than 64 MiB"},
      {"a sparse 2 GiB file of nothing",
       [](const auto& f) { zc::test::make_sparse(f, std::uintmax_t{2} << 30); },
       "larger than 64 MiB"},
      {"60 MiB that are no sound",
       [](const auto& f) { zc::test::make_sparse(f, std::uintmax_t{60} << 20, "<html>"); },
       "not a WAV, AIFF, FLAC or Ogg sound"},
      {"a FIFO", [](const auto& f) { zc::test::make_fifo(f); }, "is not a regular file"},
      {"a link to /dev/zero",
       [](const auto& f) { std::filesystem::create_symlink("/dev/zero", f); },
       "is not a regular file"},
  };
  Rig rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory each time, because every case creates the same click.wav.
    zc::test::TempDir dir;
    const auto file = dir / "click.wav";
    c.make(file);
    const auto began = std::chrono::steady_clock::now();
    // Opening a FIFO for reading normally waits for a writer, so a load that opened it that way
    // would hang rather than fail.
    const auto result = zc::test::unblocked(file, [&] { return rig.device().load_clip(file); });
    // The time limit tells a refusal from the size or the first bytes apart from one that came
    // after reading gigabytes.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(200))
        << "refused unread";
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), ::testing::HasSubstr("click.wav"));
    EXPECT_THAT(result.error(), ::testing::HasSubstr(c.error));
  }
}

} // namespace
} // namespace zc::audio::test
