// The more-games feed and the panels it fills, against a real feed server on loopback: the
// download and its retries, the icons, the taps, and the fills of the containers with their
// timing, from the real templates.
#include "app/clicker/app_manager.hpp"
#include "app/cross_promotion/cross_promo_populate.hpp"
#include "app/cross_promotion/crosspromotion.hpp"
#include "app/gallery/gallery.hpp"
#include "app/gallery/gallery_manager.hpp"
#include "app/shell/zorbel_manager.hpp"
#include "engine/core/log.hpp"
#include "engine/render/assets.hpp"
#include "engine/telemetry/telemetry.hpp"
#include "engine/ui/controls.hpp"
#include "tests/app/app_rig.hpp"
#include "tests/support/fault_server.hpp"
#include "tests/support/http_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace zc::test {
namespace {

using app::CrossPromoPopulate;
using app::Crosspromotion;
using namespace std::chrono_literals;

std::string png(int width, int height) {
  TempDir dir;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height * 4), 255);
  EXPECT_TRUE(save_png(dir / "icon.png", width, height, rgba));
  return read_file(dir / "icon.png");
}

// The feed document (answers in turn, the last one repeated) and icons under /promo/icons/.
class FeedServer {
public:
  FeedServer() {
    server_.routes().Get(
        R"(/promo/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
          std::chrono::milliseconds delay{0};
          {
            std::lock_guard lock(mutex_);
            requests_.push_back(req.path + (req.params.empty() ? "" : "?"));
            const std::string name = req.matches[1];
            if (name.starts_with("icons/")) {
              const auto icon = icons_.find(name.substr(6));
              if (icon == icons_.end()) {
                res.status = 404;
                return;
              }
              res.status = icon->second.status;
              res.set_content(icon->second.body, "image/png");
              delay = icon->second.delay;
            } else {
              const auto& [status, body] = answers_[std::min(feeds_, answers_.size() - 1)];
              ++feeds_;
              res.status = status;
              res.set_content(body, "application/json");
            }
          }
          std::this_thread::sleep_for(delay);
        });
  }

  void feed(std::vector<std::pair<int, std::string>> answers) {
    std::lock_guard lock(mutex_);
    answers_ = std::move(answers);
  }
  void icon(const std::string& name, std::string body, int status = 200,
            std::chrono::milliseconds delay = 0ms) {
    std::lock_guard lock(mutex_);
    icons_[name] = {status, std::move(body), delay};
  }
  std::size_t feeds_served() const {
    std::lock_guard lock(mutex_);
    return feeds_;
  }
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::size_t requests_for(const std::string& path) const {
    const auto all = requests();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), path));
  }

  std::string base() const { return server_.url("/promo/"); }
  std::string icon_url(const std::string& name) const { return base() + "icons/" + name; }
  // {"Items": [...]} with `count` entries: icon i.png, name "App i", link https://store.example/i.
  std::string document(int count) const {
    std::string items;
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      if (i) items += ",";
      items.append(R"({"icon": ")").append(icon_url(n + ".png"));
      items.append(R"(", "link": "https://store.example/)").append(n);
      items.append(R"(", "name": "App )").append(n).append("\"}");
    }
    return R"({"Items": [)" + items + "]}";
  }
  std::string settings(const std::string& more = "") const {
    return R"({"crossPromotionFeedUrl": ")" + base() + "\"" + more + "}";
  }

private:
  struct Icon {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};
  };
  mutable std::mutex mutex_;
  std::vector<std::pair<int, std::string>> answers_{{404, "none"}};
  std::size_t feeds_ = 0;
  std::map<std::string, Icon> icons_;
  std::vector<std::string> requests_;
  TestServer server_;
};

constexpr const char* kFeedOnly =
    R"([{"name": "Promo", "components": [{"type": "Crosspromotion"}]}])";

// Lines of `level` that hold `part`.
int lines_with(const log::Capture& log, log::Level level, const std::string& part) {
  const auto lines = log.lines();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const log::Line& line) {
    return line.level == level && line.text.find(part) != std::string::npos;
  }));
}

void run_for(AppRig& rig, double seconds) {
  const double until = rig.world.runtime.time().time() + seconds;
  while (rig.world.runtime.time().time() < until) rig.world.frames(1);
}

TEST(Feed, ThreeEntriesFillEveryListAtOnceAndEachIconLandsInItsOwnSlotWhateverTheOrder) {
  FeedServer server;
  server.feed({{200, server.document(3)}});
  // The third icon comes first.
  server.icon("0.png", png(8, 8), 200, 400ms);
  server.icon("1.png", png(16, 16), 200, 400ms);
  server.icon("2.png", png(24, 24));
  AppRig rig(server.settings());
  rig.load(kFeedOnly);
  auto& feed = rig.get<Crosspromotion>("/Promo");
  EXPECT_EQ(Crosspromotion::instance.get(), &feed);
  ASSERT_TRUE(rig.frames_until([&] { return !feed.data.empty(); }));
  ASSERT_EQ(feed.data.size(), 3u);
  EXPECT_EQ(feed.links,
            (std::vector<std::string>{"https://store.example/0", "https://store.example/1",
                                      "https://store.example/2"}));
  EXPECT_EQ(feed.names, (std::vector<std::string>{"App 0", "App 1", "App 2"}));
  ASSERT_EQ(feed.sprites.size(), 3u);
  for (const auto& sprite : feed.sprites) EXPECT_FALSE(sprite) << "no icon has arrived yet";
  EXPECT_EQ(feed.data[1].icon, server.icon_url("1.png"));
  EXPECT_EQ(server.requests().front(), "/promo/" + Platform::package_id() + ".json")
      << "the base, the package id and .json, and no query";

  const auto arrived = [&] {
    return std::count_if(feed.sprites.begin(), feed.sprites.end(),
                         [](const Asset<Sprite>& s) { return static_cast<bool>(s); });
  };
  ASSERT_TRUE(rig.frames_until([&] { return arrived() > 0; }));
  EXPECT_TRUE(feed.sprites[2]) << "the first icon to arrive is the third";
  ASSERT_TRUE(rig.frames_until([&] { return arrived() == 3; }));
  for (int i = 0; i < 3; ++i) {
    const Sprite& sprite = *feed.sprites[static_cast<std::size_t>(i)];
    EXPECT_EQ(sprite.texture->width(), 8 * (i + 1)) << "slot " << i << " holds icon " << i;
    EXPECT_EQ(sprite.rect, (Vec4{0, 0, 8.0f * (i + 1), 8.0f * (i + 1)}));
    EXPECT_EQ(sprite.pivot, (Vec2{0.5f, 0.5f}));
    EXPECT_EQ(sprite.pixels_per_unit, 100);
  }
  rig.frames_until([] { return false; }, 0.2);
  EXPECT_EQ(server.feeds_served(), 1u) << "a parsed feed is not fetched again";
}

struct DocumentCase {
  const char* name;
  std::string body;
  std::size_t entries;
  log::Level level;
  const char* line; // within a line of that level; null for no line beyond info
  bool retried;
};

void PrintTo(const DocumentCase& c, std::ostream* out) { *out << c.name; }

class FeedDocuments : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(FeedDocuments, GiveTheirEntriesOrAreLoggedAndOnlyAMissingBodyIsFetchedAgain) {
  const DocumentCase& c = GetParam();
  FeedServer server;
  server.feed({{200, c.body}});
  AppRig rig(server.settings());
  log::Capture log;
  rig.load(kFeedOnly);
  auto& feed = rig.get<Crosspromotion>("/Promo");
  // A body is read on a worker; `json` holds it once read.
  ASSERT_TRUE(rig.frames_until([&] {
    return server.feeds_served() == 1 && feed.www.done() && (feed.json || c.body.empty());
  }));
  rig.world.frames(2);
  EXPECT_EQ(feed.data.size(), c.entries);
  EXPECT_EQ(feed.sprites.size(), c.entries);
  EXPECT_EQ(feed.names.size(), c.entries);
  if (c.line) {
    EXPECT_EQ(lines_with(log, c.level, c.line), 1) << c.line;
  }
  for (const auto& line : log.lines()) {
    if (line.level != log::Level::info && !(c.line && line.level == c.level)) {
      ADD_FAILURE() << "unexpected: " << line.text;
    }
  }
  run_for(rig, 10.5);
  rig.frames_until([&] { return server.feeds_served() > 1; }, c.retried ? 5 : 0.2);
  EXPECT_EQ(server.feeds_served(), c.retried ? 2u : 1u);
}

std::string entries(int count) {
  std::string items;
  for (int i = 0; i < count; ++i) {
    items += std::string(i ? "," : "") + R"({"name": "A)" + std::to_string(i) + R"(", "link": ""})";
  }
  return R"({"Items": [)" + items + "]}";
}

INSTANTIATE_TEST_SUITE_P(
    Table, FeedDocuments,
    ::testing::Values(
        DocumentCase{"EmptyItems", R"({"Items": []})", 0, log::Level::info, nullptr, false},
        DocumentCase{"NoItems", R"({"More": []})", 0, log::Level::info, nullptr, false},
        DocumentCase{"NullItems", R"({"Items": null})", 0, log::Level::info, nullptr, false},
        DocumentCase{"OtherMembersAndMissingOnes",
                     R"({"Items": [{"name": "Solo", "rating": 5}], "v": 2})", 1, log::Level::info,
                     nullptr, false},
        DocumentCase{"InvalidJson", R"({"Items": [)", 0, log::Level::error,
                     "cross-promotion feed: [json.exception.parse_error", false},
        DocumentCase{"NotAnObject", R"([{"name": "A"}])", 0, log::Level::error,
                     "cross-promotion feed: the document is not a JSON object", false},
        DocumentCase{
            "NestedTooDeep", R"({"Items": )" + std::string(200, '[') + std::string(200, ']') + "}",
            0, log::Level::error, "cross-promotion feed: nested deeper than 200 levels", false},
        DocumentCase{"ItemsNotAList", R"({"Items": {"name": "A"}})", 0, log::Level::error,
                     R"(cross-promotion feed: "Items" is an object, not a list)", false},
        DocumentCase{
            "AnEntryNotAnObject", R"({"Items": [{"name": "A"}, 7]})", 1, log::Level::warning,
            "cross-promotion feed: skipping entry 1: expected an object, got an integer", false},
        DocumentCase{"ANameThatIsANumber",
                     R"({"Items": [{"name": "A"}, {"name": 7, "link": "x"}, {"name": "C"}]})", 2,
                     log::Level::warning,
                     "cross-promotion feed: skipping entry 1: field 'name': expected a string, got "
                     "an integer",
                     false},
        DocumentCase{"MoreThanAHundredEntries", entries(101), 100, log::Level::warning,
                     "cross-promotion feed: 101 entries, keeping the first 100", false},
        DocumentCase{"NoBody", "", 0, log::Level::warning, "JSON IS NULL, TRYING AGAIN in 10s...",
                     true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Feed, AFailedDownloadSaysSoAndAFreshRequestTenSecondsLaterGetsTheFeed) {
  FeedServer server;
  server.feed({{404, "no feed here"}, {200, server.document(2)}});
  AppRig rig(server.settings());
  log::Capture log;
  rig.load(kFeedOnly);
  auto& feed = rig.get<Crosspromotion>("/Promo");
  ASSERT_TRUE(rig.frames_until([&] {
    return log.contains(log::Level::warning, "JSON DOWNLOAD ERROR, TRYING AGAIN in 10s...");
  }));
  EXPECT_TRUE(log.contains(log::Level::info, "HTTP 404 Not Found"));
  const double failed_at = rig.world.runtime.time().time();
  ASSERT_TRUE(rig.frames_until([&] { return !feed.data.empty(); }, 30));
  EXPECT_NEAR(rig.world.runtime.time().time() - failed_at, 10, 0.5);
  EXPECT_EQ(feed.data.size(), 2u);
  EXPECT_EQ(server.feeds_served(), 2u);
  EXPECT_FALSE(feed.json->empty());
}

TEST(Feed, ABrokenFeedServerNeverFreezesAFrameAndTheDownloadKeepsRetrying) {
  for (const auto& [name, fault] : kEveryFault) {
    FaultServer server(fault);
    AppRig rig(R"({"crossPromotionFeedUrl": ")" + server.url() + R"(/",
                   "web": {"connectTimeoutMs": 300, "totalTimeoutMs": 400,
                           "maxResponseBytes": 65536}})");
    log::Capture log;
    rig.load(kFeedOnly);
    auto& feed = rig.get<Crosspromotion>("/Promo");
    std::chrono::steady_clock::duration slowest{};
    const bool retried = rig.frames_until(
        [&] {
          return lines_with(log, log::Level::warning,
                            "JSON DOWNLOAD ERROR, TRYING AGAIN in 10s...") >= 2;
        },
        20, &slowest);
    EXPECT_TRUE(retried) << name << ": two failed downloads, the second ten seconds later";
    EXPECT_GE(server.connections(), 2u) << name;
    EXPECT_LT(slowest, std::chrono::milliseconds(100)) << name << ": no frame waits for the peer";
    EXPECT_TRUE(feed.data.empty()) << name;
  }
}

TEST(Feed, IconsUpTo4096PixelsASideAreTakenAndKeptAt256) {
  FeedServer server;
  server.feed({{200, server.document(2)}});
  server.icon("0.png", png(4096, 4096));
  server.icon("1.png", png(4096, 1024));
  AppRig rig(server.settings());
  rig.load(kFeedOnly);
  auto& feed = rig.get<Crosspromotion>("/Promo");
  ASSERT_TRUE(rig.frames_until(
      [&] { return feed.sprites.size() == 2 && feed.sprites[0] && feed.sprites[1]; }, 20));
  EXPECT_EQ(feed.sprites[0]->texture->width(), 256);
  EXPECT_EQ(feed.sprites[0]->texture->height(), 256);
  EXPECT_EQ(feed.sprites[1]->texture->width(), 256);
  EXPECT_EQ(feed.sprites[1]->texture->height(), 64);
}

struct IconCase {
  const char* name;
  std::function<std::string()> body;
  int status;
  const char* info; // within an info line
  bool texture_is_null;
};

void PrintTo(const IconCase& c, std::ostream* out) { *out << c.name; }

class BadIcons : public ::testing::TestWithParam<IconCase> {};

TEST_P(BadIcons, LeaveOnlyTheirOwnSlotEmptyAndAreNotAskedForAgain) {
  const IconCase& c = GetParam();
  FeedServer server;
  server.feed({{200, server.document(2)}});
  server.icon("0.png", c.body(), c.status);
  server.icon("1.png", png(8, 8));
  AppRig rig(server.settings(R"(, "web": {"maxResponseBytes": 100000})"));
  log::Capture log;
  rig.load(kFeedOnly);
  auto& feed = rig.get<Crosspromotion>("/Promo");
  ASSERT_TRUE(rig.frames_until([&] { return feed.sprites.size() == 2 && feed.sprites[1]; }));
  ASSERT_TRUE(rig.frames_until([&] { return lines_with(log, log::Level::info, c.info) == 1; }))
      << c.info;
  run_for(rig, 1);
  EXPECT_FALSE(feed.sprites[0]);
  EXPECT_EQ(log.count(log::Level::warning, "TEXTURE IS NULL"), c.texture_is_null ? 1 : 0);
  EXPECT_EQ(server.requests_for("/promo/icons/0.png"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadIcons,
    ::testing::Values(IconCase{"NotFound", [] { return std::string("gone"); }, 404,
                               "HTTP 404 Not Found", false},
                      IconCase{"NotAPicture", [] { return std::string("<html>hello</html>"); }, 200,
                               "not a PNG, JPEG or WebP picture", true},
                      IconCase{"LargerThan4096Pixels", [] { return png(4097, 2); }, 200,
                               "larger than 4096 x 4096", true},
                      IconCase{"OverTheSizeLimit", [] { return std::string(200000, 'x'); }, 200,
                               "response larger than 100000 bytes", true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct LinkCase {
  const char* link;   // null: the entry has none
  const char* opened; // null: not opened
};

TEST(OpenURL, RecordsTheTapThenOpensOnlyWebAndStoreLinks) {
  AppRig rig;
  rig.load(kFeedOnly);
  auto& feed = rig.get<Crosspromotion>("/Promo");
  auto& telemetry = *rig.world.runtime.service<Telemetry>();
  for (const LinkCase& c :
       {LinkCase{"https://store.example/a", "https://store.example/a"},
        LinkCase{"HTTP://store.example/b", "HTTP://store.example/b"},
        LinkCase{"market://details?id=com.zorbel.fetch",
                 "https://play.google.com/store/apps/details?id=com.zorbel.fetch"},
        LinkCase{"mailto:someone@example.com", nullptr}, LinkCase{"javascript:alert(1)", nullptr},
        LinkCase{"file:///etc/passwd", nullptr}, LinkCase{"intent://scan/#Intent;end", nullptr},
        LinkCase{"store.example/no-scheme", nullptr}, LinkCase{nullptr, nullptr}}) {
    SCOPED_TRACE(c.link ? c.link : "(none)");
    feed.data = {{"i0", "https://store.example/first", "First"},
                 {"i1", c.link ? std::optional<std::string>(c.link) : std::nullopt, "Second"}};
    const std::size_t opened_before = rig.backend->record().opened.size();
    const std::size_t recorded_before = telemetry.recorded().size();
    log::Capture log;
    feed.OpenURL(1);
    ASSERT_EQ(telemetry.recorded().size(), recorded_before + 1);
    EXPECT_EQ(telemetry.recorded().back().name, "crosspromo_clicked");
    EXPECT_EQ(telemetry.recorded().back().params, (EventParams{{"app", "Second"}}));
    const auto& opened = rig.backend->record().opened;
    if (c.opened) {
      ASSERT_EQ(opened.size(), opened_before + 1);
      EXPECT_EQ(opened.back(), c.opened);
    } else {
      EXPECT_EQ(opened.size(), opened_before);
      EXPECT_EQ(lines_with(log, log::Level::warning, "cross-promotion: not opening"), 1);
    }
  }
  for (const int outside : {-1, 2}) {
    log::Capture log;
    const std::size_t recorded_before = telemetry.recorded().size();
    feed.OpenURL(outside);
    EXPECT_TRUE(log.contains(log::Level::error, "cross-promotion: no entry " +
                                                    std::to_string(outside) +
                                                    " to open (2 entries)"));
    EXPECT_EQ(telemetry.recorded().size(), recorded_before) << "nothing recorded";
  }
}

// The galleries' configuration: one item each.
constexpr const char* kConfig = R"({"Shops_SO": [
    {"$name": "Skins", "shopInventory": [{"$name": "Orange", "texture": "gen/skins/skin_1.webp"}]},
    {"$name": "Sounds", "shopInventory": [{"$name": "Metal"}]},
    {"$name": "Backgrounds", "shopInventory": [{"$name": "Studio", "texture": "gen/backgrounds/bg_1.webp"}]}],
  "audioFiles": [{"audioClip": "gen/sounds/1.wav"}, {"audioClip": "gen/sounds/pop.wav"}]})";

// The three fixed containers (strips from the real template; the ribbon's is narrow, so that it
// scrolls, and the exit question's is hidden), the galleries with their panels, the clicker
// controller that opens them, and the feed with its panel.
constexpr const char* kPanelScene = R"([
  {"name": "Audio", "components": [{"type": "AudioManager"}]},
  {"name": "Theme", "components": [{"type": "DarkMode"}]},
  {"name": "App", "components": [{"type": "APPManager"}]},
  {"name": "Canvas", "components": [{"type": "Canvas", "id": "canvas"}, {"type": "RectTransform"},
     {"type": "GalleryManager", "gallery_prefab": "templates/gallery/gallery_prefab.json",
      "canvas": "#canvas", "settingsButton": "#settings"}],
   "children": [{"name": "SettingsButton", "id": "settings"},
     {"template": "templates/more_games/strip_prefab.json", "name": "Main",
      "overrides": {"Content": {"id": "main"}}},
     {"name": "MainFrame", "components": [{"type": "MoreGamesPanel", "container": "#main",
        "parts": ["#mainTitle"], "emptyParts": ["#mainNote"]}],
      "children": [{"name": "Title", "id": "mainTitle"}, {"name": "Note", "id": "mainNote"}]},
     {"template": "templates/more_games/strip_prefab.json", "name": "Ribbon", "id": "ribbon",
      "RectTransform": {"sizeDelta": [400, 264]}, "overrides": {"Content": {"id": "ribbonContent"}}},
     {"name": "ExitPopUp", "active": false, "components": [{"type": "RectTransform"}], "children": [
       {"template": "templates/more_games/strip_prefab.json", "name": "Exit",
        "overrides": {"Content": {"id": "exit"}}}]}]},
  {"name": "Promo", "components": [{"type": "Crosspromotion"},
     {"type": "CrossPromoPopulate", "appbutton": "templates/more_games/app_button_prefab.json",
      "panelCrossPromo": "#main", "panelCrossButton": "#ribbonContent", "panelCrossExit": "#exit",
      "buttonScrollRect": "#ribbon"}]}])";

struct Panels : AppRig {
  explicit Panels(FeedServer& server) : AppRig(server.settings()) {
    for (const char* folder : {"templates", "fonts", "sprites"}) {
      db.mount(folder, std::string(ZC_CONTENT_DIR "/") + folder);
    }
    file("config/zorbel.json", kConfig);
    boot(R"([{"name": "ZorbelManager", "components": [{"type": "ZorbelManager",
               "zorbelConfig": "config/zorbel.json"}]}])",
         kPanelScene);
    app::ZorbelManager::Instance->State = "MENU";
    feed = &get<Crosspromotion>("/Promo");
    populate = &get<CrossPromoPopulate>("/Promo");
  }

  app::Gallery& gallery(int g) {
    return *app::GalleryManager::Instance->openShops.at(static_cast<std::size_t>(g));
  }
  SceneObject& panel(int g) {
    return *gallery(g).contentPanel->find_child("CROSSPROMOPANEL/Strip/Content");
  }
  // The containers in the order a fill builds in.
  std::vector<SceneObject*> fixed() {
    return {&object("/Canvas/Main/Content"), &object("/Canvas/Ribbon/Content"),
            &object("/Canvas/ExitPopUp/Exit/Content")};
  }
  // Until the feed and its icons are here: game time only moves on with the frames, and a
  // response takes its own time.
  void wait_for_feed(std::size_t entries) {
    ASSERT_TRUE(frames_until([&] {
      return feed->sprites.size() == entries &&
             std::all_of(feed->sprites.begin(), feed->sprites.end(),
                         [](const Asset<Sprite>& s) { return static_cast<bool>(s); });
    }));
    ASSERT_LT(time(), 2.0) << "before the first check";
  }
  // Which parts of the panels show: the fixed one's title and note, the galleries' titles.
  std::vector<bool> frames() {
    return {object("/Canvas/MainFrame/Title").active_self(),
            object("/Canvas/MainFrame/Note").active_self(),
            gallery(1).contentPanel->find_child("CROSSPROMOPANEL/Title")->active_self(),
            gallery(2).contentPanel->find_child("CROSSPROMOPANEL/Title")->active_self()};
  }
  bool filled(SceneObject& container) {
    return container.child_count() > 0 && container.child(0).name() == "AppButton";
  }
  double time() const { return world.runtime.time().time(); }

  Crosspromotion* feed = nullptr;
  CrossPromoPopulate* populate = nullptr;
};

// The names on a container's buttons, or its children's names when it holds no buttons.
std::vector<std::string> shown(const SceneObject& container) {
  std::vector<std::string> out;
  for (const auto& child : container.children()) {
    const auto* label = child->get_component_in_children<Text>(true);
    out.push_back(child->name() == "AppButton" && label ? label->text() : child->name());
  }
  return out;
}

void serve_three(FeedServer& server) {
  server.feed({{200, server.document(3)}});
  for (int i = 0; i < 3; ++i) server.icon(std::to_string(i) + ".png", png(8 * (i + 1), 8));
}

TEST(Panels, AFillPutsOneButtonPerEntryInFeedOrderInEveryContainerAndTheOpenGallerysPanel) {
  FeedServer server;
  serve_three(server);
  Panels rig(server);
  EXPECT_EQ(CrossPromoPopulate::Instance.get(), rig.populate);
  // Until a fill no container shows anything: no placeholder, no title over an empty strip.
  for (SceneObject* container : rig.fixed()) EXPECT_EQ(shown(*container).size(), 0u);
  rig.wait_for_feed(3);
  app::APPManager::Instance->OpenGallery(1);
  ASSERT_TRUE(rig.gallery(1).object().active_self());
  EXPECT_EQ(rig.frames(), (std::vector<bool>{false, true, false, false}));
  run_for(rig, 6.1 - rig.time());
  EXPECT_EQ(rig.frames(), (std::vector<bool>{true, false, true, false}));

  const std::vector<std::string> names{"App 0", "App 1", "App 2"};
  std::vector<SceneObject*> containers = rig.fixed();
  containers.insert(containers.begin() + 2, &rig.panel(1));
  for (SceneObject* container : containers) {
    SCOPED_TRACE(container->path());
    ASSERT_EQ(shown(*container), names);
    for (std::size_t i = 0; i < 3; ++i) {
      const Image* icon = container->child(i).child(0).child(0).get_component<Image>();
      EXPECT_EQ(icon->sprite.get(), rig.feed->sprites[i].get()) << "button " << i;
    }
  }
  EXPECT_EQ(shown(rig.panel(2)).size(), 0u) << "a hidden gallery";
  app::APPManager::Instance->OpenGallery(2);
  EXPECT_FALSE(rig.frames()[3]) << "shown unfilled, its panel shows nothing";

  auto& telemetry = *rig.world.runtime.service<Telemetry>();
  for (SceneObject* container : containers) {
    container->child(1).get_component<Button>()->on_click.invoke();
    EXPECT_EQ(telemetry.recorded().back().name, "crosspromo_clicked");
    EXPECT_EQ(telemetry.recorded().back().params, (EventParams{{"app", "App 1"}}));
    EXPECT_EQ(rig.backend->record().opened.back(), "https://store.example/1");
  }
  EXPECT_EQ(rig.backend->record().opened.size(), 4u);
}

TEST(Panels, AFeedParsedAtTenSecondsIsFoundByTheCheckAtTwelveAndFilledAtFifteenThenScrolled) {
  FeedServer server;
  server.feed({{404, "not yet"}, {200, server.document(3)}});
  Panels rig(server);
  double parsed_at = -1;
  double filled_at = -1;
  while (rig.time() < 16 && filled_at < 0) {
    if (parsed_at < 0 && !rig.feed->data.empty()) parsed_at = rig.time();
    if (rig.filled(*rig.fixed()[0])) filled_at = rig.time();
    rig.world.frames(1);
    // A response and the reading of its body take their time.
    if (rig.feed->data.empty()) std::this_thread::sleep_for(1ms);
  }
  ASSERT_GT(parsed_at, 10) << "the second attempt, 10 s after the first";
  ASSERT_LT(parsed_at, 11.9);
  EXPECT_NEAR(filled_at, 15, 0.1);

  auto& scroll = rig.get<ScrollRect>("/Canvas/Ribbon");
  rig.ui->ensure_layout();
  EXPECT_LT(scroll.horizontal_normalized_position(), 0.5);
  run_for(rig, 0.25);
  rig.ui->ensure_layout();
  EXPECT_FLOAT_EQ(scroll.horizontal_normalized_position(), 1) << "0.2 s after the fill";
}

TEST(Panels, AGalleryClosedBeforeTheFillKeepsItsPanelAndTwoFillsInOneFrameLeaveOneSet) {
  FeedServer server;
  serve_three(server);
  Panels rig(server);
  rig.wait_for_feed(3);
  run_for(rig, 6.2 - rig.time()); // the first fill
  ASSERT_TRUE(rig.filled(*rig.fixed()[0]));
  const SceneObject* first_button = &rig.fixed()[0]->child(0);

  app::APPManager::Instance->OpenGallery(2);
  run_for(rig, 2);
  rig.gallery(2).CloseGallery();
  run_for(rig, 4.2);
  EXPECT_EQ(shown(rig.panel(2)).size(), 0u);
  ASSERT_EQ(rig.fixed()[0]->child_count(), 3u);
  EXPECT_NE(&rig.fixed()[0]->child(0), first_button) << "the fixed containers were filled again";

  rig.populate->Start();
  rig.populate->Start();
  run_for(rig, 6.1);
  for (SceneObject* container : rig.fixed()) {
    EXPECT_EQ(shown(*container), (std::vector<std::string>{"App 0", "App 1", "App 2"}));
  }
}

TEST(Panels, AFeedWhoseFirstEntryHasNoIconEmptiesTheContainersWithDataNull) {
  FeedServer server;
  server.feed({{200, R"({"Items": [{"name": "No icon", "link": "https://store.example/n"}]})"}});
  Panels rig(server);
  log::Capture log;
  ASSERT_TRUE(rig.frames_until([&] { return !rig.feed->data.empty(); }));
  run_for(rig, 6.2 - rig.time());
  EXPECT_EQ(log.count(log::Level::warning, "DATA NULL"), 1);
  for (SceneObject* container : rig.fixed()) EXPECT_EQ(container->child_count(), 0u);
  EXPECT_EQ(rig.frames(), (std::vector<bool>{false, true, false, false}));
}

} // namespace
} // namespace zc::test
