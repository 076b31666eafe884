// The more-games feed against servers that attack it (tests/support/hostile_feed.hpp), with the
// real strip and button templates and the fill of every container: whatever the server sends, no
// frame takes longer than 20 ms, and what it sends is bounded before it reaches the screen.
#include "app/cross_promotion/crosspromotion.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/utf8.hpp"
#include "tests/app/app_rig.hpp"
#include "tests/support/hostile_feed.hpp"
#include "tests/support/more_games_scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <thread>

namespace zc::test {
namespace {

using namespace std::chrono_literals;

#if defined(ZC_ADDRESS_SANITIZER)
// A measurement of the release build: under the sanitizer a fill of 400 buttons alone takes about
// 150 ms. The bound still tells a stall of seconds from a frame.
constexpr auto kLongestFrame = 1000ms;
#else
constexpr auto kLongestFrame = 20ms;
#endif

constexpr const char* kBudgetSpent =
    "cross-promotion feed: the 16 MiB for the feed and its icons are spent; the icons still to "
    "come are not fetched";

// The main thread's own time, which a busy machine's other processes do not lengthen.
std::chrono::nanoseconds thread_time() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Frames (each followed by 1 ms of wall-clock time, for the peer) until `done` holds or `seconds`
// of wall-clock time pass; whether it held. `slowest` takes the most time a frame spent on the
// main thread.
bool frames_until(AppRig& rig, const std::function<bool()>& done, double seconds,
                  std::chrono::nanoseconds& slowest) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    const auto began = thread_time();
    rig.world.frames(1);
    slowest = std::max(slowest, thread_time() - began);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class HostileFeeds : public testing::TestWithParam<HostileFeedCase> {};

TEST_P(HostileFeeds, NeverStallAFrameAndReachTheScreenBounded) {
  const HostileFeedCase& c = GetParam();
  HostileFeedServer server(c.feed);
  AppRig rig(R"({"crossPromotionFeedUrl": ")" + server.base() + "\"}");
  rig.db.mount("templates", ZC_CONTENT_DIR "/templates");
  log::Capture log;
  rig.load(kMoreGamesScene);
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
  std::chrono::nanoseconds slowest{};
  const bool done = frames_until(rig, settled, 20, slowest);
  // A second more: what is still under way goes on.
  const double until = rig.world.runtime.time().time() + 1;
  frames_until(
      rig, [&] { return rig.world.runtime.time().time() >= until; }, 20, slowest);
  const double slowest_ms = std::chrono::duration<double, std::milli>(slowest).count();
  EXPECT_LT(slowest, kLongestFrame) << slowest_ms << " ms";
  RecordProperty("slowest_frame_ms", std::to_string(slowest_ms));
  ASSERT_TRUE(done) << "the feed's outcome, and the fill";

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
