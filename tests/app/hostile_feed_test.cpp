// The more-games feed against servers that attack it (tests/support/hostile_feed.hpp), with the
// real strip and button templates and the fill of every container: whatever the server sends, no
// frame takes longer than 20 ms, and what it sends is bounded before it reaches the screen.
#include "app/cross_promotion/crosspromotion.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/utf8.hpp"
#include "tests/app/app_rig.hpp"
#include "tests/support/hostile_feed.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace zc::test {
namespace {

using namespace std::chrono_literals;

// The three fixed strips and an open gallery's panel, the feed and the component that fills them.
constexpr const char* kScene = R"([
  {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform"}], "children": [
    {"template": "templates/more_games/strip_prefab.json", "name": "Main",
     "overrides": {"Content": {"id": "main"}}},
    {"template": "templates/more_games/strip_prefab.json", "name": "Ribbon", "id": "ribbon",
     "overrides": {"Content": {"id": "ribbonContent"}}},
    {"template": "templates/more_games/strip_prefab.json", "name": "Exit",
     "overrides": {"Content": {"id": "exit"}}},
    {"template": "templates/more_games/strip_prefab.json", "name": "GalleryPanel",
     "overrides": {"Content": {"tag": "cp_panel"}}}]},
  {"name": "Promo", "components": [{"type": "Crosspromotion"},
    {"type": "CrossPromoPopulate", "appbutton": "templates/more_games/app_button_prefab.json",
     "panelCrossPromo": "#main", "panelCrossButton": "#ribbonContent", "panelCrossExit": "#exit",
     "buttonScrollRect": "#ribbon"}]}])";

#if defined(ZC_ADDRESS_SANITIZER)
// The sanitizer's own work multiplies a frame; the bound still tells a stall from a frame.
constexpr auto kLongestFrame = 100ms;
#else
constexpr auto kLongestFrame = 20ms;
#endif

constexpr const char* kBudgetSpent =
    "cross-promotion feed: the 16 MiB for the feed and its icons are spent; the icons still to "
    "come are not fetched";

class HostileFeeds : public testing::TestWithParam<HostileFeedCase> {};

TEST_P(HostileFeeds, NeverStallAFrameAndReachTheScreenBounded) {
  const HostileFeedCase& c = GetParam();
  HostileFeedServer server(c.feed);
  AppRig rig(R"({"crossPromotionFeedUrl": ")" + server.base() + "\"}");
  rig.db.mount("templates", ZC_CONTENT_DIR "/templates");
  log::Capture log;
  rig.load(kScene);
  auto& feed = rig.get<app::Crosspromotion>("/Promo");
  SceneObject& strip = rig.object("/Canvas/Main/Content");
  const auto filled = [&] {
    return strip.child_count() == c.entries && strip.child(0).name() == "AppButton";
  };
  const auto settled = [&] {
    switch (c.feed) {
    case HostileFeed::plain:
      return filled() && std::all_of(feed.sprites.begin(), feed.sprites.end(),
                                     [](const Asset<Sprite>& s) { return static_cast<bool>(s); });
    case HostileFeed::open_brackets:
    case HostileFeed::deep_nesting:
      return log.contains(log::Level::error, "cross-promotion feed: nested deeper than 200 levels");
    case HostileFeed::long_names:
      return filled();
    case HostileFeed::gzip_bomb_icons:
      return filled() && log.contains(log::Level::warning, kBudgetSpent);
    }
    return false;
  };
  std::chrono::steady_clock::duration slowest{};
  ASSERT_TRUE(rig.frames_until(settled, 30, &slowest)) << c.name;
  // A second more: what is still under way goes on.
  const double until = rig.world.runtime.time().time() + 1;
  rig.frames_until([&] { return rig.world.runtime.time().time() >= until; }, 30, &slowest);
  const double slowest_ms = std::chrono::duration<double, std::milli>(slowest).count();
  EXPECT_LT(slowest, kLongestFrame) << slowest_ms << " ms";
  RecordProperty("slowest_frame_ms", std::to_string(slowest_ms));

  EXPECT_EQ(feed.data.size(), c.entries);
  for (const auto& button : strip.children()) {
    if (button->name() != "AppButton") continue;
    const std::string shown = button->get_component_in_children<Text>(true)->text();
    EXPECT_LE(utf8::count(shown), app::FeedDocument::kMaxNameLength);
  }
  if (c.feed == HostileFeed::long_names) {
    std::string cut;
    for (std::size_t i = 0; i < app::FeedDocument::kMaxNameLength; ++i) cut += "\xc3\x84";
    EXPECT_EQ(feed.names.front(), cut);
    EXPECT_EQ(strip.child(0).get_component_in_children<Text>(true)->text(), cut);
  }
  if (c.feed == HostileFeed::gzip_bomb_icons) {
    EXPECT_EQ(log.count(log::Level::warning, kBudgetSpent), 1);
    // A few at a time until the bytes were spent; the ninety-odd others never asked for.
    EXPECT_LE(server.icon_requests(), 10u);
    EXPECT_EQ(log.count(log::Level::warning, "TEXTURE IS NULL"), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileFeeds, testing::ValuesIn(kHostileFeeds),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
} // namespace zc::test
