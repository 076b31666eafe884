// The real app drawn in a window under Xvfb: the loading screen, the main screen in both themes
// and the settings menu, checked at known points of the screenshots.
#include "engine/render/assets.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace zc::test {
namespace {

struct Shot {
  std::shared_ptr<Texture> picture;
  Color at(int x, int y) const { return picture->pixel(x, y); }
};

// Runs the binary windowed with `script`, taking `shots` (name, game time); returns them by name.
std::map<std::string, Shot> run_windowed(const TempDir& dir, const std::string& script,
                                         const std::vector<std::pair<std::string, double>>& shots,
                                         double seconds) {
  write_file(dir / "input.jsonl", script);
  std::string command = "xvfb-run -a -s '-screen 0 1280x1024x24' " + std::string(ZC_BINARY) +
                        " --fixed-dt 0.02 --data-dir " + (dir / "data").string() + " --script " +
                        (dir / "input.jsonl").string() + " --dump-scene " +
                        (dir / "dump.json").string() + " --seconds " + std::to_string(seconds);
  for (const auto& [name, at] : shots) {
    command += " --screenshot " + (dir / (name + ".png")).string() + " --screenshot-at " +
               std::to_string(at);
  }
  command += " > " + (dir / "out.txt").string() + " 2>&1";
  const int raw = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << read_file(dir / "out.txt");
  std::map<std::string, Shot> taken;
  for (const auto& [name, at] : shots) {
    auto decoded = load_texture_file(dir / (name + ".png"), name);
    EXPECT_TRUE(decoded) << name << ": " << (decoded ? "" : decoded.error());
    if (decoded) taken[name] = {*decoded};
  }
  return taken;
}

void expect_colour(const Color& seen, int r, int g, int b, const std::string& where) {
  EXPECT_NEAR(seen.r * 255, r, 6) << where;
  EXPECT_NEAR(seen.g * 255, g, 6) << where;
  EXPECT_NEAR(seen.b * 255, b, 6) << where;
}

TEST(AppWindow, LoadingThenTheMainScreenInTheLightTheme) {
  TempDir dir;
  auto shots = run_windowed(dir, "", {{"loading", 0.3}, {"main", 2.0}}, 2.2);
  ASSERT_EQ(shots.size(), 2u);
  expect_colour(shots["loading"].at(10, 10), 244, 241, 236, "loading background (warm off-white)");
  expect_colour(shots["loading"].at(10, 950), 244, 241, 236, "loading background, bottom");
  const Color top_bar = shots["main"].at(270, 10);
  expect_colour(top_bar, 255, 255, 255, "top bar");
  const Color clicker = shots["main"].at(270, 500);
  EXPECT_GT(clicker.r, 0.7f) << "the orange clicker fills the middle";
  EXPECT_LT(clicker.b, 0.4f);
}

TEST(AppWindow, TheSettingsMenuAndTheDarkThemeWhichIsRemembered) {
  TempDir dir;
  auto shots = run_windowed(dir, R"({"t": 2.0, "tap": "SettingsButton"}
{"t": 2.5, "tap": "ThemeButton"}
{"t": 3.0, "key": "back"}
)",
                            {{"settings", 2.4}, {"dark", 3.5}}, 3.6);
  ASSERT_EQ(shots.size(), 2u);
  const Color dimmed = shots["settings"].at(270, 10);
  EXPECT_LT(dimmed.r, 0.75f) << "the screen behind the settings sheet is dimmed";
  expect_colour(shots["settings"].at(270, 600), 255, 255, 255, "the settings card");
  expect_colour(shots["dark"].at(270, 10), 0, 0, 0, "top bar in the dark theme");
  expect_colour(shots["dark"].at(270, 955), 0, 0, 0, "bottom bar in the dark theme");
  const auto dump = nlohmann::json::parse(read_file(dir / "dump.json"));
  EXPECT_EQ(dump["prefs"]["DARK"], 1);

  // The next start comes up dark, loading screen first.
  auto next = run_windowed(dir, "", {{"loading", 0.3}, {"main", 2.0}}, 2.2);
  ASSERT_EQ(next.size(), 2u);
  expect_colour(next["loading"].at(10, 10), 0, 0, 0, "loading background in the dark theme");
  expect_colour(next["main"].at(270, 10), 0, 0, 0, "top bar after a restart");
}

} // namespace
} // namespace zc::test
