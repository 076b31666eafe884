// The real app drawn in a window under Xvfb: the loading screen, every screen in both themes, a
// wide window and the frame-rate overlay, checked at known points and by mean brightness.
#include "engine/render/assets.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace zc::test {
namespace {

struct Shot {
  std::shared_ptr<Texture> picture;
  Color at(int x, int y) const { return picture->pixel(x, y); }
  // Mean brightness (0 to 1) of the columns from x0 to x1 (all by default), every 4th pixel.
  float brightness(int x0 = 0, int x1 = -1) const {
    if (x1 < 0) x1 = picture->width();
    double sum = 0;
    int n = 0;
    for (int y = 0; y < picture->height(); y += 4) {
      for (int x = x0; x < x1; x += 4) {
        const Color c = at(x, y);
        sum += 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
        ++n;
      }
    }
    return n ? static_cast<float>(sum / n) : 0;
  }
};

// Runs the binary windowed with `script`, taking `shots` (name, game time); returns them by name.
std::map<std::string, Shot> run_windowed(const TempDir& dir, const std::string& script,
                                         const std::vector<std::pair<std::string, double>>& shots,
                                         double seconds, const std::string& extra = "") {
  write_file(dir / "input.jsonl", script);
  std::string command = "xvfb-run -a -s '-screen 0 1280x1024x24' " + std::string(ZC_BINARY) +
                        " --fixed-dt 0.02 --data-dir " + (dir / "data").string() + " --script " +
                        (dir / "input.jsonl").string() + " --dump-scene " +
                        (dir / "dump.json").string() + " --seconds " + std::to_string(seconds) +
                        " " + extra;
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
  const Color clicker = shots["main"].at(270, 600); // the body, below its button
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
  expect_colour(shots["settings"].at(400, 112), 255, 255, 255, "the settings card's header");
  expect_colour(shots["dark"].at(270, 10), 28, 28, 30, "top bar in the dark theme: the surface");
  expect_colour(shots["dark"].at(270, 955), 28, 28, 30, "bottom bar in the dark theme");
  const auto dump = nlohmann::json::parse(read_file(dir / "dump.json"));
  EXPECT_EQ(dump["prefs"]["DARK"], 1);

  // The next start comes up dark, loading screen first.
  auto next = run_windowed(dir, "", {{"loading", 0.3}, {"main", 2.0}}, 2.2);
  ASSERT_EQ(next.size(), 2u);
  expect_colour(next["loading"].at(10, 10), 0, 0, 0, "loading background in the dark theme");
  expect_colour(next["main"].at(270, 10), 28, 28, 30, "top bar after a restart");
}

// Every screen, reached by taps; with `dark`, the theme is switched first.
std::string walk(bool dark) {
  std::string script = R"({"t": 1.5, "tap": "SettingsButton"}
)";
  if (dark) {
    script += R"({"t": 2.0, "tap": "ThemeButton"}
)";
  }
  return script + R"({"t": 2.4, "key": "back"}
{"t": 3.0, "tap": "SettingsButton"}
{"t": 3.8, "tap": "RateButton"}
{"t": 4.6, "tap": "RateClose"}
{"t": 5.0, "tap": "HelpButton"}
{"t": 5.8, "tap": "HelpClose"}
{"t": 6.3, "tap": "SkinsButton"}
{"t": 7.1, "key": "back"}
{"t": 7.5, "tap": "SoundsButton"}
{"t": 8.3, "key": "back"}
{"t": 8.7, "tap": "BackgroundsButton"}
{"t": 9.5, "key": "back"}
{"t": 10.0, "key": "back"}
{"t": 10.8, "tap": "ExitNo"}
)";
}

const std::vector<std::pair<std::string, double>> kScreens = {
    {"settings", 3.7}, {"rate", 4.5},        {"help", 5.7},  {"skins", 7.0},
    {"sounds", 8.2},   {"backgrounds", 9.4}, {"exit", 10.7}, {"main", 11.4}};

// Nothing stays light in the dark theme: each screen is dark there and clearly lighter in the
// light theme, galleries, pop-ups and cards included.
TEST(AppWindow, EveryScreenInBothThemes) {
  TempDir light_dir;
  TempDir dark_dir;
  auto light = run_windowed(light_dir, walk(false), kScreens, 11.6);
  auto dark = run_windowed(dark_dir, walk(true), kScreens, 11.6);
  ASSERT_EQ(light.size(), kScreens.size());
  ASSERT_EQ(dark.size(), kScreens.size());
  for (const auto& [name, at] : kScreens) {
    const float l = light[name].brightness();
    const float d = dark[name].brightness();
    EXPECT_LT(d, 0.3f) << name << " in the dark theme";
    EXPECT_GT(l, d + 0.25f) << name << ": light " << l << ", dark " << d;
  }
  for (const char* gallery : {"skins", "sounds", "backgrounds"}) {
    expect_colour(light[gallery].at(20, 300), 255, 255, 255, std::string(gallery) + " card, light");
    expect_colour(dark[gallery].at(20, 300), 28, 28, 30, std::string(gallery) + " card, dark");
  }
}

// A landscape window keeps the portrait layout at 9:16 in the middle, between plain bars in the
// theme's background colour.
TEST(AppWindow, AWideWindowShowsThePortraitLayoutBetweenSideBars) {
  TempDir dir;
  auto shots = run_windowed(dir, R"({"t": 1.5, "tap": "SettingsButton"}
{"t": 2.0, "tap": "ThemeButton"}
{"t": 2.4, "key": "back"}
)",
                            {{"light", 1.4}, {"dark", 3.0}}, 3.2, "--size 960x540");
  ASSERT_EQ(shots.size(), 2u);
  ASSERT_EQ(shots["light"].picture->width(), 960);
  // 304 x 540 in the middle: bars from 0 to 328 and from 632 to 960.
  for (int y : {5, 270, 535}) {
    for (int x : {5, 320, 640, 955}) {
      const std::string where = "bar at " + std::to_string(x) + "," + std::to_string(y);
      expect_colour(shots["light"].at(x, y), 244, 241, 236, where + ", light");
      expect_colour(shots["dark"].at(x, y), 0, 0, 0, where + ", dark");
    }
  }
  expect_colour(shots["light"].at(480, 10), 255, 255, 255, "the top bar inside the area");
  const Color clicker = shots["light"].at(480, 300);
  EXPECT_GT(clicker.r, 0.7f) << "the clicker in the middle of the area";
  EXPECT_LT(clicker.b, 0.4f);
  EXPECT_LT(shots["dark"].brightness(328, 632), 0.3f) << "the layout itself follows the theme";
}

// The frame-rate overlay is drawn inside a small window, on its dark backing.
TEST(AppWindow, TheFrameRateOverlayFitsASmallWindow) {
  TempDir dir;
  auto shots = run_windowed(dir, "", {{"fps", 2.0}}, 2.2, "--fps");
  ASSERT_EQ(shots.size(), 1u);
  // 540 wide: at x 300 to 367, y 0 to 17, white text on a 60 % black backing over the top bar.
  const Shot& shot = shots["fps"];
  int dark = 0;
  int light = 0;
  for (int y = 1; y < 16; ++y) {
    for (int x = 301; x < 366; ++x) {
      const float v = shot.at(x, y).g;
      dark += v < 0.5f ? 1 : 0;
      light += v > 0.8f ? 1 : 0;
    }
  }
  EXPECT_GT(dark, 300) << "the backing";
  EXPECT_GT(light, 20) << "the digits";
}

// A link opens as on any desktop, through SDL and xdg-open; here a stand-in xdg-open on PATH
// writes the environment it was started with. The mail account's secrets are not in it.
TEST(AppWindow, AProgramTheAppStartsInheritsNoMailSecret) {
  TempDir dir;
  const auto bin = dir / "bin";
  const auto seen = dir / "opener.txt";
  std::filesystem::create_directories(bin);
  write_file(bin / "xdg-open", "#!/bin/sh\n{ echo \"url=$1\"; env; } > " + seen.string() +
                                   ".part && mv " + seen.string() + ".part " + seen.string() +
                                   "\n");
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  write_file(dir / "settings.json", R"({"privacyPolicyUrl": "https://zorbel.example/privacy"})");

  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  const std::string user = "trainer-4c1d-user";
  const std::string password = "Pw-4c1d9e7b-secret";
  setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  setenv("ZORBEL_MAIL_USERNAME", user.c_str(), 1);
  setenv("ZORBEL_MAIL_PASSWORD", password.c_str(), 1);
  run_windowed(dir, R"({"t": 1.5, "tap": "SettingsButton"}
{"t": 2.5, "tap": "PrivacyButton"}
)",
               {}, 3.0, "--settings " + (dir / "settings.json").string());
  setenv("PATH", path.c_str(), 1);
  unsetenv("ZORBEL_MAIL_USERNAME");
  unsetenv("ZORBEL_MAIL_PASSWORD");

  // The opener runs on its own after the app has gone on.
  for (int i = 0; i < 250 && !std::filesystem::exists(seen); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string environment = read_file(seen);
  ASSERT_NE(environment.find("url=https://zorbel.example/privacy\n"), std::string::npos)
      << "the link did not reach the opener:\n"
      << read_file(dir / "out.txt");
  EXPECT_NE(environment.find("\nPATH="), std::string::npos) << environment;
  EXPECT_EQ(environment.find(password), std::string::npos) << environment;
  EXPECT_EQ(environment.find(user), std::string::npos) << environment;
  EXPECT_EQ(environment.find("ZORBEL_MAIL_"), std::string::npos) << environment;
}

} // namespace
} // namespace zc::test
