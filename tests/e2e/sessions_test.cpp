// Training sessions through the real binary: clicks on the model are stored as they happen, so
// a killed run keeps them, and the next start shows them in its dump.
#include "engine/storage/sqlite.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zc::test {
namespace {

// Clicks on the model at game times 3.0, 3.3 and 3.6, once the loading screen is gone.
constexpr const char* kThreeClicks = R"({"t": 3.0, "touch": "began", "x": 270, "y": 480}
{"t": 3.1, "touch": "ended", "x": 270, "y": 480}
{"t": 3.3, "touch": "began", "x": 270, "y": 480}
{"t": 3.4, "touch": "ended", "x": 270, "y": 480}
{"t": 3.6, "touch": "began", "x": 270, "y": 480}
{"t": 3.7, "touch": "ended", "x": 270, "y": 480}
)";

// The clicks of the stored sessions, summed; -1 while the file holds no table yet.
int stored_clicks(const std::filesystem::path& file) {
  // Not immutable: what the writer has committed may still be in its write-ahead log.
  const auto opened = sqlite::open(
      file,
      {.flags = SQLITE_OPEN_READONLY, .busy_timeout_ms = 100, .check_and_make_durable = false});
  // db only refers into `opened`, which has to outlive the statement below.
  const sqlite::Database& db = opened.db;
  // total() gives 0 for a table without rows, where sum() would give NULL, so an empty table is
  // told apart from a missing one: that one fails to prepare and ends in -1. A step that finds the
  // file busy gives -1 as well, and the caller just asks again.
  sqlite::Statement q(db, "SELECT total(clicks) FROM sessions");
  if (!q || sqlite3_step(q.get()) != SQLITE_ROW) return -1;
  return sqlite3_column_int(q.get(), 0);
}

// Starts the binary as a child, watches its database from outside until the three clicks are
// there, and kills it. A second run without a script then has only the stored file to take its
// sessions from.
TEST(SessionsBinary, AKillDuringASessionKeepsItsClicksAndTheNextStartShowsThem) {
  TempDir dir;
  write_file(dir / "clicks.jsonl", kThreeClicks);
  // The strings are made before the fork, so the child has only to open its output and pass
  // pointers on to execl.
  const std::string data = (dir / "data").string();
  const std::string script = (dir / "clicks.jsonl").string();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // On the real clock, so the session is still open (two minutes) when the kill comes.
    const int out = ::open((dir / "first.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Both streams share one open file and so one write position; neither overwrites the other.
    dup2(out, 1);
    dup2(out, 2);
    // The end of the argument list must be a null of pointer type: a variadic call does not
    // convert a plain 0.
    execl(ZC_BINARY, ZC_BINARY, "--headless", "--seconds", "60", "--data-dir", data.c_str(),
          "--script", script.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails. The child must not return into the test, or two processes
    // would go on running it.
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // A file without its table gives -1 and counts as too few, so the loop covers the start-up as
  // well. The deadline leaves ample room beyond the last click at 3.6 s; when it passes, the count
  // below fails.
  while (stored_clicks(dir / "data/sessions.db") < 3 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // SIGKILL cannot be caught, so the binary gets no chance to save on its way out: what the next
  // start finds was already written.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // If the binary had ended by itself before the kill, the status would show an exit, and the run
  // would say nothing about being killed.
  ASSERT_TRUE(WIFSIGNALED(status)) << read_file(dir / "first.txt");

  const std::string command = std::string(ZC_BINARY) + " --headless --fixed-dt 0.02 --frames 3" +
                              " --data-dir " + data + " --dump-scene " +
                              (dir / "dump.json").string() + " > " + (dir / "second.txt").string() +
                              " 2>&1";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << read_file(dir / "second.txt");
  const auto dump = nlohmann::json::parse(read_file(dir / "dump.json"));
  ASSERT_EQ(dump["sessions"].size(), 1u) << dump["sessions"].dump();
  const auto& session = dump["sessions"][0];
  EXPECT_EQ(session["clicks"], 3);
  EXPECT_EQ(session["sound"], "1");
  // From the first click to the last, on the real clock: 0.6 s give or take a frame or two.
  const auto length = session["end"].get<std::int64_t>() - session["start"].get<std::int64_t>();
  EXPECT_NEAR(static_cast<double>(length), 600, 60);
  for (const auto& o : dump["objects"]) {
    if (o["path"] == "MainCanvas/SessionCounter") {
      EXPECT_FALSE(o["active"].get<bool>()) << "the counter is off until switched on";
    }
  }
}

// Opens the settings, scrolls to their end and back up to the training rows, by 3.3 s.
constexpr const char* kTrainingRows = R"({"t": 1.5, "tap": "SettingsButton"}
{"t": 2.0, "touch": "began", "x": 270, "y": 850}
{"t": 2.05, "touch": "moved", "x": 270, "y": 550}
{"t": 2.1, "touch": "moved", "x": 270, "y": 250}
{"t": 2.15, "touch": "ended", "x": 270, "y": 250}
{"t": 2.6, "touch": "began", "x": 270, "y": 300}
{"t": 2.63, "touch": "moved", "x": 270, "y": 325}
{"t": 2.66, "touch": "moved", "x": 270, "y": 350}
{"t": 2.69, "touch": "moved", "x": 270, "y": 375}
{"t": 2.72, "touch": "moved", "x": 270, "y": 400}
{"t": 2.75, "touch": "moved", "x": 270, "y": 425}
{"t": 2.78, "touch": "moved", "x": 270, "y": 450}
{"t": 2.81, "touch": "moved", "x": 270, "y": 475}
{"t": 2.84, "touch": "moved", "x": 270, "y": 500}
{"t": 2.87, "touch": "moved", "x": 270, "y": 525}
{"t": 2.9, "touch": "moved", "x": 270, "y": 550}
{"t": 3.2, "touch": "ended", "x": 270, "y": 550}
)";

// The two script lines of a click on the model, held for 0.1 s: click_at(5) begins at 5.000000 and
// ends at 5.100000. Calls have to be in order of time and more than 0.1 s apart for the touches
// not to overlap.
std::string click_at(double t) {
  return "{\"t\": " + std::to_string(t) + R"(, "touch": "began", "x": 270, "y": 480})" + "\n" +
         "{\"t\": " + std::to_string(t + 0.1) + R"(, "touch": "ended", "x": 270, "y": 480})" + "\n";
}

// The State of the first ZorbelManager component in the dump, or an empty string when there is
// none, which equals no state a test expects.
std::string shell_state(const nlohmann::json& dump) {
  for (const auto& o : dump["objects"]) {
    for (const auto& c : o["components"]) {
      if (c["type"] == "ZorbelManager") return c["fields"]["State"];
    }
  }
  return "";
}

// False also when the dump has no SessionManager.
bool session_open(const nlohmann::json& dump) {
  for (const auto& o : dump["objects"]) {
    for (const auto& c : o["components"]) {
      if (c["type"] == "SessionManager") return c["fields"]["sessionOpen"];
    }
  }
  return false;
}

// Each case starts from an empty data folder, sets at most one idle time through the settings,
// clicks at given game times and stops at a chosen second. The sessions in the dump then show
// where one ended and the next began.
TEST(SessionsBinary, TheIdleTimesChosenInTheSettingsStartAndEndSessions) {
  struct Case {
    const char* name;
    const char* row; // tapped three times: 2 min, 3 min, 5 min, 30 s
    std::vector<double> clicks;
    double seconds;
    std::vector<int> sessions; // clicks of each
    bool open;
    // The preference that must hold the chosen 30 seconds afterwards; null where the defaults are
    // left alone.
    const char* stored_key;
  };
  // The pause from 10 to 45 is 35 s: inside the default 2 min, so one session of 3 clicks, but
  // beyond a start time of 30 s, so 2 and 1. With the end set to 30 s, the session closes at 40,
  // before the run stops at 42. With only the start set, nothing closes it at 42, as no further
  // click has come.
  const Case cases[] = {
      {"by default a pause of 35 s is within the session",
       nullptr,
       {5, 10, 45},
       50,
       {3},
       true,
       nullptr},
      {"ended 30 s after the last click",
       "EndAfterRow",
       {5, 10},
       42,
       {2},
       false,
       "session_end_after"},
      {"a new session after 30 s: the old still runs until then",
       "StartAfterRow",
       {5, 10},
       42,
       {2},
       true,
       "session_start_after"},
      {"a new session after 30 s",
       "StartAfterRow",
       {5, 10, 45},
       50,
       {2, 1},
       true,
       "session_start_after"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string script = kTrainingRows;
    if (c.row) {
      // The taps lie between the end of the scrolling at 3.3 s and the back key at 4.2 s, which
      // leaves the settings before the first click at 5 s.
      for (double t : {3.4, 3.6, 3.8}) {
        script += "{\"t\": " + std::to_string(t) + R"(, "tap": ")" + c.row + "\"}\n";
      }
    }
    script += R"({"t": 4.2, "key": "back"})"
              "\n";
    for (double t : c.clicks) script += click_at(t);
    write_file(dir / "input.jsonl", script);
    // A fixed step makes game time independent of the machine's speed: 50 s are 2500 frames, run
    // as fast as they go.
    const std::string command =
        std::string(ZC_BINARY) + " --headless --fixed-dt 0.02 --seconds " +
        std::to_string(c.seconds) + " --data-dir " + (dir / "data").string() + " --script " +
        (dir / "input.jsonl").string() + " --dump-scene " + (dir / "dump.json").string() + " > " +
        (dir / "out.txt").string() + " 2>&1";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << read_file(dir / "out.txt");
    const auto dump = nlohmann::json::parse(read_file(dir / "dump.json"));
    std::vector<int> clicks;
    for (const auto& s : dump["sessions"]) clicks.push_back(s["clicks"]);
    EXPECT_EQ(clicks, c.sessions);
    EXPECT_EQ(session_open(dump), c.open);
    if (c.stored_key) {
      EXPECT_EQ(dump["prefs"][c.stored_key], 30);
    }
  }
}

// On UTC, so that the log's local days are the test's.
std::string run_binary(const TempDir& dir, const std::string& args) {
  // Runs on the same folder share the stored data, but each run replaces dump.json and out.txt, so
  // a dump has to be read before the next call.
  const std::string command = "TZ=UTC " + std::string(ZC_BINARY) +
                              " --headless --fixed-dt 0.02 --data-dir " + (dir / "data").string() +
                              " " + args + " --dump-scene " + (dir / "dump.json").string() + " > " +
                              (dir / "out.txt").string() + " 2>&1";
  const int raw = std::system(command.c_str());
  // The prefix keeps a failure from looking like success when the binary printed nothing;
  // comparing the result with "" then shows the output as the reason.
  if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) return "exit: " + read_file(dir / "out.txt");
  return {};
}

TEST(SessionsBinary, DogsSurviveARestartAndASessionKeepsTheDogItWasFor) {
  TempDir dir;
  // Three dogs typed into the dogs card (the first added is picked); deleting the third asks
  // first: the back key keeps it, the second time it goes. The back key closes the card, then a
  // click.
  write_file(dir / "input.jsonl", std::string(kTrainingRows) + R"({"t": 3.4, "tap": "DogsRow"}
{"t": 3.6, "tap": "DogName"}
{"t": 3.7, "text": "Rex"}
{"t": 3.9, "tap": "DogSave"}
{"t": 4.1, "tap": "DogName"}
{"t": 4.2, "text": "Luna"}
{"t": 4.4, "tap": "DogSave"}
{"t": 4.6, "tap": "DogName"}
{"t": 4.7, "text": "Bella"}
{"t": 4.9, "tap": "DogSave"}
{"t": 5.1, "tap": "Delete", "index": 2}
{"t": 5.3, "key": "back"}
{"t": 5.5, "tap": "Delete", "index": 2}
{"t": 5.7, "tap": "DeleteYes"}
{"t": 5.9, "key": "back"}
)" + click_at(6.5));
  // Seven seconds take in the click at 6.5 and its release at 6.6. Delete with index 2 is the
  // third row, as indices start at 0.
  ASSERT_EQ(run_binary(dir, "--seconds 7 --script " + (dir / "input.jsonl").string()), "");
  // The back keys went to the delete question and to the card. One too many would have reached the
  // menu and opened the exit question, leaving the state at EXIT.
  EXPECT_EQ(shell_state(nlohmann::json::parse(read_file(dir / "dump.json"))), "MENU");
  // No script this time: the dogs and the session in the dump below can only come from the data
  // folder.
  ASSERT_EQ(run_binary(dir, "--frames 3"), "");
  const auto dump = nlohmann::json::parse(read_file(dir / "dump.json"));
  EXPECT_EQ(dump["dogs"], nlohmann::json::parse(R"([{"id": 1, "name": "Rex", "current": true},
                                                    {"id": 2, "name": "Luna", "current": false}])"));
  ASSERT_EQ(dump["sessions"].size(), 1u);
  // The session holds the dog's id, not its name; 1 is Rex, who was the current dog when the click
  // came.
  EXPECT_EQ(dump["sessions"][0]["dog"], 1);
  EXPECT_EQ(dump["sessions"][0]["clicks"], 1) << "the click came after the card had closed";
}

// The first object with this path, or null. The pointer leads into `dump`, so it is good only
// while that lives unchanged, and the loop has to go by reference: a copy would be gone on return.
const nlohmann::json* object_at(const nlohmann::json& dump, const std::string& path) {
  for (const auto& o : dump["objects"]) {
    if (o["path"] == path) return &o;
  }
  return nullptr;
}

// Takes the result of object_at as it is, null included. The texts in brackets make a missing
// object show up as a failed comparison.
std::string text_of(const nlohmann::json* object) {
  if (!object) return "(none)";
  for (const auto& c : (*object)["components"]) {
    if (c["type"] == "Text") return c["fields"]["text"];
  }
  return "(no text)";
}

// Writes a database of the older layout by hand, opens the log and its export through the
// settings, and checks bars, total and CSV against the four rows. Three of them lie within the
// fourteen days shown; the one of 99 clicks does not.
TEST(SessionsBinary, TheLogDrawsTheLastFortnightsSessionsFromAnOldFileAndSharesThemAsCsv) {
  TempDir dir;
  std::filesystem::create_directories(dir / "data");
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  constexpr std::int64_t kDay = 86400000;
  // Whole UTC days since the epoch, one taken off, plus half a day. With now at 2.5 days this
  // gives 1.5 days, noon of the day before. Noon keeps the rows clear of the day's edges, and it
  // fits the log's days only because run_binary sets TZ=UTC.
  const std::int64_t yesterday_noon = (now / kDay - 1) * kDay + kDay / 2;
  struct Row {
    std::int64_t start;
    int clicks;
  };
  // A file from before dogs: no dog column, no dogs table.
  const Row rows[] = {{yesterday_noon - 3 * kDay, 40},
                      {yesterday_noon, 10},
                      {yesterday_noon + 3600000, 20},
                      {yesterday_noon - 20 * kDay, 99}};
  {
    // The inner block ends this connection before the binary opens the same file.
    auto old = sqlite::open(dir / "data/sessions.db",
                            {.flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE});
    ASSERT_TRUE(old.db.exec(
        "CREATE TABLE sessions (id INTEGER PRIMARY KEY, start_ms INTEGER NOT NULL, end_ms "
        "INTEGER NOT NULL, clicks INTEGER NOT NULL, sound TEXT NOT NULL)"));
    for (const Row& r : rows) {
      // Each session lasts 60000 ms, the 60 seconds looked for in the CSV.
      const std::string insert = "INSERT INTO sessions (start_ms, end_ms, clicks, sound) VALUES (" +
                                 std::to_string(r.start) + ", " + std::to_string(r.start + 60000) +
                                 ", " + std::to_string(r.clicks) + ", '1')";
      ASSERT_TRUE(old.db.exec(insert.c_str()));
    }
  }
  write_file(dir / "input.jsonl", std::string(kTrainingRows) + R"({"t": 3.4, "tap": "LogRow"}
{"t": 3.8, "tap": "LogExport"}
)");
  ASSERT_EQ(run_binary(dir, "--seconds 4.2 --script " + (dir / "input.jsonl").string()), "");
  const auto dump = nlohmann::json::parse(read_file(dir / "dump.json"));
  // The row beyond the fortnight counts here: it is left out of the chart and the export, but
  // stays in the store.
  EXPECT_EQ(dump["sessions"].size(), 4u) << "the old file keeps its sessions";

  const std::string chart = "MainCanvas/TrainingLogCard/Card/Content/LogChart";
  const nlohmann::json* area = object_at(dump, chart);
  ASSERT_NE(area, nullptr);
  const auto& box = (*area)["rect"];
  std::vector<std::vector<double>> bars;
  for (const auto& o : dump["objects"]) {
    // Bars that are switched off may still be in the dump; only active ones are drawn.
    if (o["path"] == chart + "/Bar" && o["active"].get<bool>()) bars.push_back(o["rect"]);
  }
  // An ASSERT, as the lines below use the bars by index. The three must come in order of their
  // start times.
  ASSERT_EQ(bars.size(), 3u);
  // Fourteen equal columns with today in the last, index 13: yesterday is 12 and four days back is
  // 9.
  const double day_width = box[2].get<double>() / 14;
  // rect is x, y, width and height with y growing downwards, so a bar stands on the chart's floor
  // when its y plus its height equals this.
  const double bottom = box[1].get<double>() + box[3].get<double>();
  const double tallest = bars[0][3];
  // Four days back, then two side by side yesterday; heights as the clicks, 40 : 10 : 20.
  const int days[] = {9, 12, 12};
  const double shares[] = {1, 0.25, 0.5};
  for (std::size_t i = 0; i < bars.size(); ++i) {
    SCOPED_TRACE(i);
    const double day_left = box[0].get<double>() + day_width * days[i];
    EXPECT_GE(bars[i][0], day_left - 0.5);
    EXPECT_LE(bars[i][0] + bars[i][2], day_left + day_width + 0.5);
    EXPECT_NEAR(bars[i][1] + bars[i][3], bottom, 0.5);
    EXPECT_NEAR(bars[i][3], tallest * shares[i], 1);
  }
  // The chart scales to its largest session: the bar of 40 clicks fills the full height, and the
  // 99 left out has no part in it.
  EXPECT_NEAR(tallest, box[3].get<double>(), 0.5);
  // Yesterday's two sessions share one column without overlapping, the earlier on the left.
  EXPECT_LT(bars[1][0] + bars[1][2], bars[2][0]);
  EXPECT_EQ(text_of(object_at(dump, "MainCanvas/TrainingLogCard/Card/Content/LogTotals/Clicks/"
                                    "Value")),
            "70");

  const std::string csv = text_of(object_at(dump, "ShareSheet/Card/Content/ShareText"));
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "start,end,clicks,seconds,sound,dog") << csv;
  // The header and three rows, each ended by a line break.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4) << csv;
  // The last field, the dog, is empty: the old file had no such column, and its sessions belong to
  // no dog.
  EXPECT_NE(csv.find(",40,60,1,\n"), std::string::npos) << csv;
  EXPECT_EQ(csv.find(",99,"), std::string::npos) << "older than the fortnight: " << csv;
}

} // namespace
} // namespace zc::test
