// Pictures from untrusted bytes: what is decoded, what is refused before its pixels are allocated,
// and jobs on the decoder's workers.
#include "engine/render/assets.hpp"
#include "engine/render/picture_decoder.hpp"
#include "tests/support/hostile_files.hpp"
#include "tests/support/temp_dir.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <webp/encode.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace zc::test {
namespace {

using ::testing::HasSubstr;

// Fills an opaque picture with one colour, which the tests look for again at the middle pixel. A
// flat colour survives lossy encoding and halving almost unchanged, so small tolerances are
// enough.
std::vector<std::uint8_t> solid(int width, int height) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = 200;
    rgba[i + 1] = 40;
    rgba[i + 2] = 90;
    rgba[i + 3] = 255;
  }
  return rgba;
}

std::string png(int width, int height) {
  TempDir dir;
  const auto file = dir / "p.png";
  EXPECT_TRUE(save_png(file, width, height, solid(width, height)));
  return read_file(file);
}

std::string jpeg(int width, int height) {
  TempDir dir;
  const auto file = dir / "p.jpg";
  auto rgba = solid(width, height);
  // The surface borrows the vector's memory without copying it, so rgba must stay alive and
  // unresized until the surface is freed.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), width, height, 32,
                                                            width * 4, SDL_PIXELFORMAT_RGBA32);
  EXPECT_EQ(IMG_SaveJPG(surface, file.string().c_str(), 90), 0) << IMG_GetError();
  SDL_FreeSurface(surface);
  return read_file(file);
}

// libwebp's own encoder: lossless (VP8L), lossy (VP8) and lossy with alpha (VP8X).
enum class WebpKind { lossless, lossy, lossy_alpha };
std::string webp(int width, int height, WebpKind kind) {
  auto rgba = solid(width, height);
  // One see-through pixel makes the encoder keep an alpha channel, which it drops when all are
  // opaque. It is the top left one, so the middle pixel that the test samples stays opaque.
  if (kind == WebpKind::lossy_alpha) rgba[3] = 10;
  std::uint8_t* out = nullptr;
  std::size_t size = 0;
  if (kind == WebpKind::lossy) {
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), &rgba[i], &rgba[i + 3]);
    size = WebPEncodeRGB(rgb.data(), width, height, width * 3, 90, &out);
  } else if (kind == WebpKind::lossy_alpha) {
    size = WebPEncodeRGBA(rgba.data(), width, height, width * 4, 90, &out);
  } else {
    size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out);
  }
  // The encoder allocated out, so the bytes are copied before WebPFree gives the buffer back.
  std::string bytes(reinterpret_cast<const char*>(out), size);
  WebPFree(out);
  return bytes;
}

// An extended WebP whose canvas claims a size.
std::string webp_claiming(std::uint32_t width, std::uint32_t height) {
  // The VP8X chunk's length, 10, covers four bytes of flags and reserved bits and two 24-bit
  // sides. Strings with zero bytes need explicit lengths, since a plain literal would end at its
  // first zero.
  std::string b = "RIFF" + std::string(4, '\x40') + "WEBPVP8X" + std::string("\x0a\0\0\0", 4) +
                  std::string(4, '\0');
  // The format stores each side less one, low byte first, in three bytes: 20000 is written as
  // 19999, 0x4E1F, so as 1F 4E 00.
  for (const std::uint32_t v : {width - 1, height - 1}) {
    b += {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16)};
  }
  return b + std::string(64, 'x');
}

// One row of the table below. The bytes come from a function, so a picture is encoded when its
// case runs and not while the table is being built.
struct PictureCase {
  const char* name;
  std::function<std::string()> bytes;
  int width;         // 0: refused
  const char* error; // within the error, when refused
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class Pictures : public ::testing::TestWithParam<PictureCase> {};

// Starts the job, waits for it and compares the result with the row. An accepted picture is also
// measured by picture_size, which must agree with the decoder on both sides.
TEST_P(Pictures, AreDecodedWithinTheLimitsAndRefusedOtherwise) {
  const PictureCase& c = GetParam();
  const std::string bytes = c.bytes();
  PictureDecoder decoder;
  PictureJob job = decoder.decode(bytes, c.name);
  // A job that never finishes fails the assertion after ten seconds instead of hanging the run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!job.done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(job.done());
  auto texture = job.take();
  if (c.width == 0) {
    ASSERT_FALSE(texture) << "refused";
    EXPECT_THAT(texture.error(), HasSubstr(c.error));
    return;
  }
  ASSERT_TRUE(texture) << texture.error();
  EXPECT_EQ((*texture)->width(), c.width);
  EXPECT_EQ((*texture)->name(), c.name);
  // Channels are floats from 0 to 1: 200 reads as about 0.784 and is scaled back before comparing.
  // The tolerance of 8 leaves room for JPEG and lossy WebP.
  const Color middle = (*texture)->pixel(c.width / 2, (*texture)->height() / 2);
  EXPECT_NEAR(middle.r * 255, 200, 8);
  EXPECT_NEAR(middle.g * 255, 40, 8);
  const auto size = picture_size(std::as_bytes(std::span(bytes.data(), bytes.size())));
  ASSERT_TRUE(size) << size.error();
  EXPECT_EQ(size->width, (*texture)->width()) << "the header reads as the decoder reads it";
  EXPECT_EQ(size->height, (*texture)->height());
  EXPECT_FALSE(job.take()) << "taken once";
}

// The limit that applies when decode is given none. It is inclusive: the table has 1024 x 1024
// accepted, and 1025 on either side alone refused.
constexpr const char* kTooLarge = "larger than 1024 x 1024";

// The last lambda turns a row's name into the test's name, so names must be unique and hold only
// letters, digits and underscores. In the row APngCutShort, 20 bytes cover the signature (8), the
// first chunk's length and type (8) and the width (4), so the data stops just before the height.
INSTANTIATE_TEST_SUITE_P(
    Table, Pictures,
    ::testing::Values(
        PictureCase{"Png", [] { return png(64, 32); }, 64, ""},
        PictureCase{"PngAtTheLimit", [] { return png(1024, 1024); }, 1024, ""},
        PictureCase{"Jpeg", [] { return jpeg(40, 24); }, 40, ""},
        PictureCase{"WebpLossless", [] { return webp(30, 18, WebpKind::lossless); }, 30, ""},
        PictureCase{"WebpLossy", [] { return webp(48, 20, WebpKind::lossy); }, 48, ""},
        PictureCase{"WebpWithAlpha", [] { return webp(26, 34, WebpKind::lossy_alpha); }, 26, ""},
        PictureCase{"PngOneColumnTooWide", [] { return png(1025, 4); }, 0,
                    "a picture of 1025 x 4 pixels, larger than 1024 x 1024"},
        PictureCase{"PngOneRowTooTall", [] { return png(4, 1025); }, 0, kTooLarge},
        PictureCase{"JpegTooWide", [] { return jpeg(1100, 8); }, 0, kTooLarge},
        PictureCase{"WebpTooTall", [] { return webp(8, 1030, WebpKind::lossless); }, 0, kTooLarge},
        PictureCase{"APngHeaderClaimingAHugePicture", [] { return png_claiming(100000, 100000); },
                    0, "a picture of 100000 x 100000 pixels"},
        PictureCase{"AWebpHeaderClaimingAHugePicture", [] { return webp_claiming(20000, 20000); },
                    0, "a picture of 20000 x 20000 pixels"},
        PictureCase{"APngHeaderWithNothingBehindIt", [] { return png_claiming(8, 8); }, 0, ""},
        PictureCase{"APngCutShort", [] { return png(8, 8).substr(0, 20); }, 0, "cut short"},
        PictureCase{"AnErrorPage", [] { return std::string("<html>Not Found</html>"); }, 0,
                    "not a PNG, JPEG or WebP picture"},
        PictureCase{"AGif", [] { return std::string("GIF89a\x10\0\x10\0", 10); }, 0,
                    "not a PNG, JPEG or WebP picture"},
        PictureCase{"Nothing", [] { return std::string(); }, 0, "not a PNG"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PictureDecoder, APictureLargerThanItsStoredSideIsKeptHalvedUntilItFits) {
  PictureDecoder decoder;
  // Each pair is the decoded size, then the size kept with a stored side of 256. Both sides are
  // halved together until the longer one fits: 1000 x 600 becomes 500 x 300, still too wide, then
  // 250 x 150. A side of exactly 256 is left alone.
  const std::pair<int, int> sizes[][2] = {
      {{1000, 600}, {250, 150}}, {{300, 40}, {150, 20}}, {{256, 256}, {256, 256}}};
  for (const auto& [decoded, stored] : sizes) {
    PictureJob job =
        decoder.decode(png(decoded.first, decoded.second), "icon", PictureLimits{1024, 1024, 256});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!job.done() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto texture = job.take();
    ASSERT_TRUE(texture) << texture.error();
    EXPECT_EQ(std::pair((*texture)->width(), (*texture)->height()), stored) << decoded.first;
    const Color middle = (*texture)->pixel((*texture)->width() / 2, (*texture)->height() / 2);
    EXPECT_NEAR(middle.r * 255, 200, 1);
    EXPECT_EQ((*texture)->name(), "icon");
  }
}

TEST(PictureDecoder, JobsInFlightTogetherEachGetTheirOwnPictureAndDroppedOnesDoNoHarm) {
  std::vector<std::string> pictures;
  pictures.reserve(12);
  // Widths run from 8 to 96 and no two are equal, so a result handed to the wrong job shows up in
  // its width as well as its name.
  for (int i = 1; i <= 12; ++i) pictures.push_back(png(8 * i, 8));
  auto decoder = std::make_unique<PictureDecoder>(3);
  std::vector<PictureJob> jobs;
  jobs.reserve(12);
  for (int i = 0; i < 12; ++i) jobs.push_back(decoder->decode(pictures[i], std::to_string(i)));
  // Dropped at once: skipped or thrown away, never waited for.
  for (int i = 0; i < 4; ++i) PictureJob dropped = decoder->decode(pictures[11], "dropped");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const auto all_done = [&] {
    return std::all_of(jobs.begin(), jobs.end(), [](const PictureJob& j) { return j.done(); });
  };
  while (!all_done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(all_done());
  for (int i = 0; i < 12; ++i) {
    auto texture = jobs[i].take();
    ASSERT_TRUE(texture) << texture.error();
    EXPECT_EQ((*texture)->name(), std::to_string(i));
    EXPECT_EQ((*texture)->width(), 8 * (i + 1));
  }
  // Work still queued when the decoder goes ends with an error rather than never.
  std::vector<PictureJob> late;
  late.reserve(40);
  for (int i = 0; i < 40; ++i) late.push_back(decoder->decode(pictures[11], "late"));
  // Destroys the decoder while the jobs it issued are still held. The loop below does not wait, so
  // each job must already be done when this returns.
  decoder.reset();
  for (auto& job : late) {
    ASSERT_TRUE(job.done());
    auto texture = job.take();
    // How many jobs finish before the stop depends on timing, so a texture is accepted too; a job
    // without one must carry exactly this message.
    if (!texture) {
      EXPECT_EQ(texture.error(), "the picture decoder stopped");
    }
  }
  EXPECT_FALSE(PictureJob().take()) << "an empty job is done, with an error";
}

// A JPEG whose frame header comes after more than 64 KiB of other segments.
std::string jpeg_behind_tables(int width, int height) {
  const std::string plain = jpeg(width, height);
  std::string tables;
  for (int i = 0; i < 2; ++i) {
    // An APP1 segment with the largest length its field can hold. That length, 65535, counts its
    // own two bytes, hence 65533 bytes of filler; with the marker a segment takes 65537 bytes, and
    // two push the frame header back by 131074.
    tables += std::string("\xFF\xE1\xFF\xFF", 4) + std::string(0xFFFF - 2, 'e');
  }
  return plain.substr(0, 2) + tables + plain.substr(2);
}

TEST(ContentPicture, IsSizedByItsHeaderAndRefusedAboveTheLimitBeforeAnyPixelIsDecoded) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    int width;         // 0: refused
    const char* error; // within the error, when refused
  };
  // Content files get a limit of 4096 a side, where the decoder above has 1024. The first row has
  // a header and no pixel data and still opens, as only the header is read. The sparse file's
  // picture is a mere 8 x 8, so it is the file's own size that gets it refused.
  const Case cases[] = {
      {"a PNG at the limit, its pixels not read",
       [](const auto& f) { write_file(f, png_claiming(4096, 4096)); }, 4096, ""},
      {"a JPEG whose frame header is past 64 KiB",
       [](const auto& f) { write_file(f, jpeg_behind_tables(40, 24)); }, 40, ""},
      {"a 45-byte PNG claiming 20000 x 20000",
       [](const auto& f) { write_file(f, png_claiming(20000, 20000)); }, 0,
       "a picture of 20000 x 20000 pixels, larger than 4096 x 4096"},
      {"a 4 KB JPEG claiming 60000 x 60000",
       [](const auto& f) { write_file(f, jpeg_claiming(60000, 60000)); }, 0,
       "a picture of 60000 x 60000 pixels, larger than 4096 x 4096"},
      {"a PNG one pixel too wide", [](const auto& f) { write_file(f, png_claiming(4097, 1)); }, 0,
       "larger than 4096 x 4096"},
      {"a GIF", [](const auto& f) { write_file(f, std::string("GIF89a\x10\0\x10\0", 10)); }, 0,
       "not a PNG, JPEG or WebP picture"},
      {"a FIFO", [](const auto& f) { make_fifo(f); }, 0, "is not a regular file"},
      {"a sparse 2 GiB file behind a PNG header",
       [](const auto& f) { make_sparse(f, std::uintmax_t{2} << 30, png_claiming(8, 8)); }, 0,
       "larger than 64 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Every case uses this name, the JPEGs included, so the type has to be told from the bytes and
    // not from the extension.
    const auto file = dir / "p.png";
    c.make(file);
    const auto texture = unblocked(file, [&] { return open_texture_file(file, "p"); });
    if (c.width == 0) {
      ASSERT_FALSE(texture);
      EXPECT_THAT(texture.error(), HasSubstr(c.error));
      EXPECT_EQ(texture.error(), load_texture_file(file, "p").error()) << "read now, the same";
      continue;
    }
    ASSERT_TRUE(texture) << texture.error();
    EXPECT_EQ((*texture)->width(), c.width);
    EXPECT_FALSE((*texture)->holds_pixels());
  }
  TempDir dir;
  write_file(dir / "p.jpg", jpeg_behind_tables(40, 24));
  const auto texture = open_texture_file(dir / "p.jpg", "p");
  ASSERT_TRUE(texture) << texture.error();
  EXPECT_NEAR((*texture)->pixel(20, 12).r * 255, 200, 8) << "decoded when read";
}

} // namespace
} // namespace zc::test
