// The pack as a whole: repeatable bytes, a complete manifest, the right picture sizes and
// patterns that tile without a seam.
#include "tests/support/temp_dir.hpp"
#include "tests/tools/content.hpp"

#include <gtest/gtest.h>

#include <sndfile.h>
#include <stb_image.h>
#include <webp/decode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

namespace zc::test {

const nlohmann::json& manifest() {
  static const nlohmann::json parsed = [] {
    std::ifstream in(kGenerated / "manifest.json");
    return nlohmann::json::parse(in);
  }();
  return parsed;
}

std::vector<nlohmann::json> entries(const std::string& kind) {
  std::vector<nlohmann::json> out;
  for (const auto& e : manifest()["files"])
    if (e["kind"] == kind) out.push_back(e);
  return out;
}

double Wav::peak() const {
  float p = 0;
  for (const float s : samples) p = std::max(p, std::abs(s));
  return p;
}
double Wav::peak_db() const { return 20 * std::log10(std::max(peak(), 1e-9)); }

Wav read_wav(const std::filesystem::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return {};
  Wav wav{info.samplerate, info.channels,
          std::vector<float>(static_cast<std::size_t>(info.frames * info.channels))};
  sf_readf_float(file, wav.samples.data(), info.frames);
  sf_close(file);
  return wav;
}

Picture read_picture(const std::filesystem::path& path) {
  Picture picture;
  if (path.extension() == ".webp") {
    const std::string bytes = read_file(path);
    std::uint8_t* data = WebPDecodeRGBA(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                        bytes.size(), &picture.width, &picture.height);
    if (!data) return {};
    picture.rgba.assign(data, data + static_cast<std::size_t>(picture.width) * picture.height * 4);
    WebPFree(data);
    return picture;
  }
  int channels = 0;
  stbi_uc* data = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 4);
  if (!data) return {};
  picture.rgba.assign(data, data + static_cast<std::size_t>(picture.width) * picture.height * 4);
  stbi_image_free(data);
  return picture;
}

namespace {

std::map<std::string, std::string> read_tree(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.is_regular_file())
      files[std::filesystem::relative(e.path(), root).generic_string()] = read_file(e.path());
  }
  return files;
}

TEST(ContentPack, IsTheSameBytesOnEveryRun) {
  TempDir first, second;
  for (const TempDir* dir : {&first, &second}) {
    const std::string command =
        std::string(ZC_CONTENT_GEN) + " " + (dir->path() / "out").string() + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  const auto a = read_tree(first / "out"), b = read_tree(second / "out");
  ASSERT_GT(a.size(), 50u);
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [path, bytes] : a) {
    ASSERT_TRUE(b.contains(path)) << path;
    EXPECT_TRUE(bytes == b.at(path)) << path << " differs between runs";
  }
}

TEST(ContentPack, ManifestListsEveryFileOnceWithUniqueStems) {
  const auto& files = manifest()["files"];
  std::set<std::string> listed, stems;
  for (const auto& e : files) {
    const std::string path = e["path"];
    EXPECT_TRUE(std::filesystem::is_regular_file(kGenerated / path)) << path;
    EXPECT_TRUE(listed.insert(path).second) << path << " listed twice";
    // Clip and texture assets are named by stem, so stems must not collide.
    EXPECT_TRUE(stems.insert(std::filesystem::path(path).stem().string()).second) << path;
  }
  for (const auto& e : std::filesystem::recursive_directory_iterator(kGenerated)) {
    const auto rel = std::filesystem::relative(e.path(), kGenerated).generic_string();
    if (e.is_regular_file() && rel != "manifest.json") {
      EXPECT_TRUE(listed.contains(rel)) << rel;
    }
  }
  const std::map<std::string, std::size_t> at_least = {{"skin", 10}, {"background", 9},
                                                       {"click", 6}, {"switch", 6},
                                                       {"model", 2}, {"promo_icon", 5}};
  for (const auto& [kind, count] : at_least) EXPECT_GE(entries(kind).size(), count) << kind;
  EXPECT_EQ(entries("skin").size(), entries("skin_icon").size());
  EXPECT_EQ(entries("background").size(), entries("background_icon").size());
  // Every background in the dark theme too, on screen and in the gallery.
  EXPECT_EQ(entries("background").size(), entries("background_dark").size());
  EXPECT_EQ(entries("background").size(), entries("background_icon_dark").size());
  EXPECT_EQ(entries("click").size(), entries("click_icon").size());
}

TEST(ContentPack, PicturesHaveTheirSizes) {
  const std::map<std::string, std::pair<int, int>> sizes = {{"skin", {512, 512}},
                                                            {"skin_icon", {256, 256}},
                                                            {"background_icon", {256, 256}},
                                                            {"background_icon_dark", {256, 256}},
                                                            {"click_icon", {256, 256}},
                                                            {"button", {256, 256}},
                                                            {"switch", {256, 256}},
                                                            {"icon", {256, 256}},
                                                            {"app_icon", {512, 512}},
                                                            {"promo_icon", {256, 256}},
                                                            {"toggle", {256, 144}}};
  for (const auto& e : manifest()["files"]) {
    const std::string kind = e["kind"], path = e["path"];
    if (!path.ends_with(".png") && !path.ends_with(".webp")) continue;
    std::pair<int, int> want;
    if (kind == "background" || kind == "background_dark") {
      want = e["tiled"] ? std::pair{512, 512} : std::pair{1080, 1920};
    } else if (kind == "web_icon") {
      want = {e["size"], e["size"]};
    } else if (sizes.contains(kind)) {
      want = sizes.at(kind);
    } else {
      ADD_FAILURE() << "unexpected picture kind " << kind;
    }
    const Picture png = read_picture(kGenerated / path);
    EXPECT_EQ(std::pair(png.width, png.height), want) << path;
  }
  EXPECT_FALSE(entries("background").front()["tiled"]) << "the studio backdrop comes first";
}

// The feed shows them side by side at about 120 px: each needs a ground colour of its own.
TEST(ContentPack, PromoIconsHaveDistinctColours) {
  std::vector<std::pair<std::string, std::array<double, 3>>> means;
  for (const auto& e : entries("promo_icon")) {
    const Picture png = read_picture(kGenerated / e["path"].get<std::string>());
    std::array<double, 3> sum{};
    for (int y = 0; y < png.height; ++y) {
      for (int x = 0; x < png.width; ++x)
        for (int c = 0; c < 3; ++c) sum[c] += png.at(x, y)[c];
    }
    for (double& s : sum) s /= static_cast<double>(png.width) * png.height;
    means.emplace_back(e["path"], sum);
  }
  for (std::size_t i = 0; i < means.size(); ++i) {
    for (std::size_t j = i + 1; j < means.size(); ++j) {
      double distance = 0;
      for (int c = 0; c < 3; ++c) distance += std::abs(means[i].second[c] - means[j].second[c]);
      EXPECT_GT(distance, 40) << means[i].first << " looks like " << means[j].first;
    }
  }
}

// A launcher masks a maskable icon to its own shape, so it must be opaque to the corners; the
// others bring their own rounded corners. All of them are the app icon in the middle.
TEST(ContentPack, WebIconsAreMaskableOrRounded) {
  const auto icons = entries("web_icon");
  ASSERT_EQ(icons.size(), 4u);
  for (const auto& e : icons) {
    const Picture png = read_picture(kGenerated / e["path"].get<std::string>());
    ASSERT_GT(png.width, 0) << e["path"];
    const int last = png.width - 1;
    for (const auto& [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}})
      EXPECT_EQ(png.at(x, y)[3], e["maskable"] ? 255 : 0) << e["path"] << " corner";
    EXPECT_EQ(png.at(png.width / 2, png.height / 2)[3], 255) << e["path"];
  }
}

// Mean colour difference between column (or row) a and b.
double line_difference(const Picture& png, int a, int b, bool columns) {
  const int n = columns ? png.height : png.width;
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const auto* p = columns ? png.at(a, i) : png.at(i, a);
    const auto* q = columns ? png.at(b, i) : png.at(i, b);
    for (int c = 0; c < 3; ++c) sum += std::abs(int(p[c]) - int(q[c]));
  }
  return sum / (3.0 * n);
}

TEST(ContentPack, TiledPicturesHaveNoSeam) {
  for (const auto& e : manifest()["files"]) {
    if (!e.contains("tiled") || !e["tiled"]) continue;
    const std::string path = e["path"];
    const Picture png = read_picture(kGenerated / path);
    ASSERT_GT(png.width, 0) << path;
    for (const bool columns : {true, false}) {
      const int n = columns ? png.width : png.height;
      // Across the wrap the last and first lines should differ no more than neighbours inside.
      double inside = 0;
      for (int i = 0; i + 1 < n; ++i)
        inside = std::max(inside, line_difference(png, i, i + 1, columns));
      EXPECT_LE(line_difference(png, n - 1, 0, columns), inside * 1.25 + 0.5)
          << path << (columns ? " left/right" : " top/bottom");
    }
  }
}

} // namespace
} // namespace zc::test
