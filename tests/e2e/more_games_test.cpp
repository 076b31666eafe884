// The real app against the local service stack (tools/local_services): the exit question's
// more-games strip shows the feed's icons and names in a window under Xvfb once the feed has
// filled it, and nothing before, and a tap on one of them records the event and opens that
// entry's link.
#include "engine/render/assets.hpp"
#include "tests/support/local_services.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace zc::test {
namespace {

using nlohmann::json;

const std::string kStrip = "ZorbelManager/ExitPopUp/Card/Content/MoreGames/MoreGamesContent";

// The binary with the stack's settings and content, as ./run --local-services starts it.
std::string app_command(const LocalServices& stack, const std::string& launcher) {
  return "ZORBEL_MAIL_PASSWORD='" + stack.mail_password() + "' " + launcher + " " + ZC_BINARY +
         " --settings " + stack.settings_file().string() + " --content " +
         stack.state()["content"].get<std::string>();
}

int run(const std::string& command, const std::filesystem::path& out) {
  const int raw = std::system((command + " > " + out.string() + " 2>&1").c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The labels and icon sprites of the strip's app buttons in the dump, in order.
void strip_buttons(const json& dump, std::vector<std::string>& names, int& with_icon) {
  for (const auto& o : dump["objects"]) {
    const std::string path = o["path"];
    for (const auto& c : o["components"]) {
      if (path == kStrip + "/AppButton/Name" && c["type"] == "Text") {
        names.push_back(c["fields"]["text"]);
      }
      if (path == kStrip + "/AppButton/Face/Icon" && c["type"] == "Image" &&
          !c["fields"]["sprite"].is_null()) {
        ++with_icon;
      }
    }
  }
}

// Pixels of the picture within a small distance of `colour`.
int pixels_like(const Texture& picture, const Color& colour) {
  int n = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const Color c = picture.pixel(x, y);
      if (std::abs(c.r - colour.r) + std::abs(c.g - colour.g) + std::abs(c.b - colour.b) < 0.06f) {
        ++n;
      }
    }
  }
  return n;
}

TEST(MoreGames, TheExitQuestionsStripShowsTheFeedsIconsAndNamesOnceFilledAndNothingBefore) {
  TempDir dir;
  LocalServices stack(dir / "stack");
  const json& items = stack.state()["feed"]["document"]["Items"];
  ASSERT_GE(items.size(), 3u);
  // The exit question before the fill (6 s in) and after it.
  write_file(dir / "input.jsonl", R"({"t": 3.0, "key": "back"}
{"t": 4.0, "tap": "ExitNo"}
{"t": 7.0, "key": "back"}
)");
  const std::string command =
      app_command(stack, "xvfb-run -a -s '-screen 0 1280x1024x24'") + " --fixed-dt 0.02" +
      " --data-dir " + (dir / "data").string() + " --script " + (dir / "input.jsonl").string() +
      " --dump-scene " + (dir / "dump.json").string() + " --seconds 7.8 --screenshot " +
      (dir / "before.png").string() + " --screenshot-at 3.5" + " --screenshot " +
      (dir / "filled.png").string() + " --screenshot-at 7.6";
  ASSERT_EQ(run(command, dir / "out.txt"), 0) << read_file(dir / "out.txt");

  std::vector<std::string> names;
  int with_icon = 0;
  strip_buttons(json::parse(read_file(dir / "dump.json")), names, with_icon);
  std::vector<std::string> expected;
  for (const auto& item : items) expected.push_back(item["name"]);
  EXPECT_EQ(names, expected);
  EXPECT_EQ(with_icon, static_cast<int>(items.size()));

  auto before = load_texture_file(dir / "before.png", "before");
  auto filled = load_texture_file(dir / "filled.png", "filled");
  ASSERT_TRUE(before && filled);
  // The first three tiles show whole in the card: each icon's own ground colour is on screen
  // once the strip is filled, and nowhere before, when the card shows no strip at all.
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i]);
    const std::string icon_file = items[i]["icon"].get<std::string>().substr(
        items[i]["icon"].get<std::string>().rfind('/') + 1);
    auto icon =
        load_texture_file(std::string(ZC_GENERATED_CONTENT_DIR "/promo/") + icon_file, icon_file);
    ASSERT_TRUE(icon);
    const Color ground = (*icon)->pixel((*icon)->width() / 12, (*icon)->height() / 2);
    // An icon drawn 80 pixels square at 540 x 960: most of it is its ground.
    EXPECT_GT(pixels_like(**filled, ground), 1500);
    EXPECT_LT(pixels_like(**before, ground), 50);
  }
}

TEST(MoreGames, ATapOnTheSecondAppRecordsItsNameAndOpensItsLink) {
  TempDir dir;
  LocalServices stack(dir / "stack");
  const json& items = stack.state()["feed"]["document"]["Items"];
  ASSERT_GE(items.size(), 2u);
  write_file(dir / "input.jsonl", R"({"t": 6.9, "key": "back"}
{"t": 7.1, "tap": ")" + kStrip + R"(/AppButton", "index": 1})" +
                                      "\n");
  // On the real clock: with a fixed frame length a loaded machine runs the 7 s of game time before
  // the feed has arrived.
  const std::string command = app_command(stack, "") + " --headless" + " --data-dir " +
                              (dir / "data").string() + " --log " + (dir / "run.log").string() +
                              " --script " + (dir / "input.jsonl").string() + " --dump-scene " +
                              (dir / "dump.json").string() + " --seconds 7.5";
  ASSERT_EQ(run(command, dir / "out.txt"), 0) << read_file(dir / "out.txt");

  const std::string log = read_file(dir / "run.log");
  EXPECT_NE(log.find("open url: " + items[1]["link"].get<std::string>()), std::string::npos) << log;
  // The feed address is the base, the package id and ".json", nothing more; every icon asked for
  // once.
  std::vector<std::string> feed_requests;
  for (const json& request : stack.requests("feed")) feed_requests.push_back(request["path"]);
  ASSERT_FALSE(feed_requests.empty());
  EXPECT_EQ(feed_requests.front(),
            "/promo/" + stack.state()["packageId"].get<std::string>() + ".json");
  EXPECT_EQ(feed_requests.size(), items.size() + 1);

  const json dump = json::parse(read_file(dir / "dump.json"));
  EXPECT_EQ(dump["events"], json::array({{{"name", "crosspromo_clicked"},
                                          {"params", {{"app", items[1]["name"]}}}}}));
}

} // namespace
} // namespace zc::test
