/*
 * Decodes sound files into clips and checks what the clip reports about itself. The parameterized
 * test writes a sine in several encodings, decodes it from memory and plays it to confirm its
 * pitch. The others cover loading by path and input that has to be refused with an error naming
 * the file.
 */
#include "tests/engine/audio/audio_rig.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <ostream>
#include <string>

namespace zc::audio::test {
namespace {

struct Encoded {
  const char* file;
  int format;
  int channels;
  int rate;
  // How the decoded clip stores its samples, which can differ from the file: the 24-bit WAV is
  // expected as float32.
  SampleType kept_as;
  friend void PrintTo(const Encoded& encoded, std::ostream* out) { *out << encoded.file; }
};

class AudioClipDecode : public testing::TestWithParam<Encoded> {};

TEST_P(AudioClipDecode, KeepsNameLengthRateAndChannels) {
  const Encoded& encoded = GetParam();
  zc::test::TempDir dir;
  const auto path = dir / encoded.file;
  std::vector<float> samples;
  for (const float s : sine(440.0, 0.25, 0.5f, encoded.rate)) {
    // Repeats each mono sample once per channel, which gives interleaved frames with the same
    // signal on both sides.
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
  // 0.2 s at 880 crossings a second make 176. A 44100 Hz clip played as if it were 48000 Hz would
  // sound at about 479 Hz and cross about 192 times, well outside the tolerance.
  EXPECT_NEAR(zero_crossings(rig.left(), 0, std::ssize(rig.left())), 176, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AudioClipDecode,
    testing::Values(
        Encoded{"tap.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, SampleType::int16},
        Encoded{"wide.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, SampleType::float32},
        Encoded{"deep.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 48000, SampleType::float32},
        Encoded{"chime.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 48000, SampleType::int16},
        Encoded{"pad.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 44100, SampleType::float32}));

TEST(AudioClip, LoadsFromAPathUnderItsFileStem) {
  zc::test::TempDir dir;
  write_sound(dir / "click.v2.wav", sine(1000.0, 0.01), 1, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  Rig rig;
  const auto result = rig.device().load_clip(dir / "click.v2.wav");
  ASSERT_TRUE(result) << result.error();
  // Only the last extension is dropped, so a dot inside the name survives.
  EXPECT_EQ((*result)->name(), "click.v2");

  const auto missing = rig.device().load_clip(dir / "absent.wav");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("absent.wav"), std::string::npos) << missing.error();
}

struct Garbage {
  const char* name;
  std::vector<std::byte> bytes;
};

std::vector<std::byte> text(const std::string& s) {
  const auto bytes = std::as_bytes(std::span(s));
  return {bytes.begin(), bytes.end()};
}

std::vector<std::byte> encoded(int channels, std::size_t keep_bytes) {
  zc::test::TempDir dir;
  write_sound(dir / "x.wav", std::vector<float>(480 * static_cast<std::size_t>(channels), 0.5f),
              channels, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  auto bytes = read_bytes(dir / "x.wav");
  // The minimum keeps resize() from padding a short file with zeros. A limit of 1 << 20 leaves the
  // six-channel file whole, as its samples take 480 * 6 * 2 = 5760 bytes, so that case does not
  // depend on truncation.
  bytes.resize(std::min(bytes.size(), keep_bytes));
  return bytes;
}

TEST(AudioClip, UndecodableBytesGiveAnErrorAndNoClip) {
  const Garbage cases[] = {
      {"empty", {}},
      {"text", text("this is not a sound file, it only says so at length")},
      {"truncated header", encoded(1, 30)},
      {"header without frames", encoded(1, 44)},
      {"six channels", encoded(6, 1 << 20)},
  };
  Rig rig;
  for (const Garbage& garbage : cases) {
    // Adds the case name to failure messages, since the cases share one loop and one file name.
    SCOPED_TRACE(garbage.name);
    const auto result = rig.device().decode_clip(garbage.bytes, "bad.wav");
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("bad.wav"), std::string::npos) << result.error();
  }
}

} // namespace
} // namespace zc::audio::test
