// The real app against the local service stack (tools/local_services): the main screen's
// more-games strip shows the feed's icons and names in a window under Xvfb, and a tap on one of
// them records the event and opens that entry's link.
#include "engine/render/assets.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ; // NOLINT(readability-identifier-naming): POSIX

namespace zc::test {
namespace {

using nlohmann::json;

const std::string kStrip = "MainCanvas/MoreGamesBar/MoreGames/MoreGamesContent";

// serve.py in its own process for the life of the object; `state` is what it wrote once every
// service listened.
class LocalServices {
public:
  explicit LocalServices(const std::filesystem::path& dir) : dir_(dir) {
    const std::vector<std::string> args = {"/usr/bin/python3",
                                           "-I",
                                           ZC_SOURCE_DIR "/tools/local_services/serve.py",
                                           "--dir",
                                           dir.string(),
                                           "--icons",
                                           ZC_GENERATED_CONTENT_DIR "/promo",
                                           "--quiet"};
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string out = (dir / "serve.txt").string();
    std::filesystem::create_directories(dir);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    if (posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pid_ > 0 && !std::filesystem::exists(dir / "state.json") &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (std::filesystem::exists(dir / "state.json"))
      state = json::parse(read_file(dir / "state.json"));
  }
  ~LocalServices() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  LocalServices(const LocalServices&) = delete;
  LocalServices& operator=(const LocalServices&) = delete;

  bool up() const { return state.is_object(); }
  // What went wrong starting it.
  std::string output() const { return read_file(dir_ / "serve.txt"); }
  // The binary with the stack's settings and content, as ./run --local-services starts it.
  std::string app_command(const std::string& mode) const {
    return "ZORBEL_MAIL_PASSWORD='" + state["mail"]["password"].get<std::string>() + "' " + mode +
           " " + ZC_BINARY + " --settings " + state["settings"].get<std::string>() + " --content " +
           state["content"].get<std::string>();
  }
  std::vector<std::string> request_paths() const {
    std::vector<std::string> paths;
    std::istringstream lines(read_file(state["log"].get<std::string>()));
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) paths.push_back(json::parse(line)["path"].get<std::string>());
    }
    return paths;
  }

  json state;

private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
};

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

TEST(MoreGames, TheMainScreensStripShowsTheFeedsIconsAndNamesInAWindow) {
  TempDir dir;
  LocalServices services(dir / "services");
  ASSERT_TRUE(services.up()) << services.output();
  const json& items = services.state["feed"]["document"]["Items"];
  ASSERT_GE(items.size(), 3u);
  const std::string command =
      services.app_command("xvfb-run -a -s '-screen 0 1280x1024x24'") + " --fixed-dt 0.02" +
      " --data-dir " + (dir / "data").string() + " --dump-scene " + (dir / "dump.json").string() +
      " --seconds 7.4 --screenshot " + (dir / "before.png").string() + " --screenshot-at 2" +
      " --screenshot " + (dir / "filled.png").string() + " --screenshot-at 7.2";
  ASSERT_EQ(run(command, dir / "out.txt"), 0) << read_file(dir / "out.txt");

  // The fill comes 6 s after the start, with every icon there by then.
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
  // On the 1080 x 1920 canvas drawn at half size: tiles 232 wide, 12 apart after a 24 padding,
  // so tile i's centre is at 140 + 244 i; the icon (136 square) is centred in the 176 face at
  // the tile's top, 1356 from the canvas top. Each icon's ground is sampled at its left middle.
  for (std::size_t i = 0; i < 4 && i < items.size(); ++i) {
    SCOPED_TRACE(expected[i]);
    const std::string icon_file = items[i]["icon"].get<std::string>().substr(
        items[i]["icon"].get<std::string>().rfind('/') + 1);
    auto icon =
        load_texture_file(std::string(ZC_GENERATED_CONTENT_DIR "/promo/") + icon_file, icon_file);
    ASSERT_TRUE(icon);
    const Color ground = (*icon)->pixel((*icon)->width() / 12, (*icon)->height() / 2);
    const int x = (140 + 244 * static_cast<int>(i) - 68 + 136 / 12) / 2;
    const int y = 1356 / 2;
    const Color seen = (*filled)->pixel(x, y);
    EXPECT_NEAR(seen.r, ground.r, 0.05f);
    EXPECT_NEAR(seen.g, ground.g, 0.05f);
    EXPECT_NEAR(seen.b, ground.b, 0.05f);
    // Before the fill the quiet placeholder stands there instead.
    const Color placeholder = (*before)->pixel(x, y);
    EXPECT_GT(std::abs(placeholder.r - ground.r) + std::abs(placeholder.g - ground.g) +
                  std::abs(placeholder.b - ground.b),
              0.2f);
  }
}

TEST(MoreGames, ATapOnTheSecondAppRecordsItsNameAndOpensItsLink) {
  TempDir dir;
  LocalServices services(dir / "services");
  ASSERT_TRUE(services.up()) << services.output();
  const json& items = services.state["feed"]["document"]["Items"];
  ASSERT_GE(items.size(), 2u);
  write_file(dir / "input.jsonl",
             R"({"t": 7, "tap": ")" + kStrip + R"(/AppButton", "index": 1})" + "\n");
  const std::string command = services.app_command("") + " --headless --fixed-dt 0.02" +
                              " --data-dir " + (dir / "data").string() + " --log " +
                              (dir / "run.log").string() + " --script " +
                              (dir / "input.jsonl").string() + " --seconds 7.5";
  ASSERT_EQ(run(command, dir / "out.txt"), 0) << read_file(dir / "out.txt");

  const std::string log = read_file(dir / "run.log");
  EXPECT_NE(log.find("open url: " + items[1]["link"].get<std::string>()), std::string::npos) << log;
  // The feed address is the base, the package id and ".json", nothing more; every icon asked for
  // once.
  std::vector<std::string> feed_requests;
  for (const auto& path : services.request_paths()) {
    if (path.rfind("/promo/", 0) == 0) feed_requests.push_back(path);
  }
  ASSERT_FALSE(feed_requests.empty());
  EXPECT_EQ(feed_requests.front(),
            "/promo/" + services.state["packageId"].get<std::string>() + ".json");
  EXPECT_EQ(feed_requests.size(), items.size() + 1);

  // The event waits in the outbox for its upload.
  sqlite3* db = nullptr;
  ASSERT_EQ(
      sqlite3_open_v2((dir / "data" / "outbox.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
      SQLITE_OK);
  sqlite3_stmt* query = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT params FROM events WHERE name = 'crosspromo_clicked'",
                               -1, &query, nullptr),
            SQLITE_OK);
  std::vector<json> clicks;
  while (sqlite3_step(query) == SQLITE_ROW) {
    clicks.push_back(json::parse(reinterpret_cast<const char*>(sqlite3_column_text(query, 0))));
  }
  sqlite3_finalize(query);
  sqlite3_close(db);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0], (json{{"app", items[1]["name"]}}));
}

} // namespace
} // namespace zc::test
