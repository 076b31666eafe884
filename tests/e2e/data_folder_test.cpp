// The real binary on a data folder that is full, or that another instance of it uses. The runs
// keep the real clock, so that a disk made roomy or an instance that ends meets a running app.
#include "tests/support/small_disk.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace zc::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The other theme, a click sound and a skin (DARK, lastS1, lastS0). The last line taps nothing on
// purpose: its error line tells the test that the choices are made.
constexpr const char* kChoices = R"({"t": 1.5, "tap": "SettingsButton"}
{"t": 1.9, "tap": "ThemeButton"}
{"t": 2.2, "key": "back"}
{"t": 2.5, "tap": "SoundsButton"}
{"t": 2.9, "tap": "Tick"}
{"t": 3.2, "tap": "SkinsButton"}
{"t": 3.6, "tap": "Graphite"}
{"t": 3.8, "tap": "ChoicesMade"}
)";
constexpr const char* kChoicesMade = "no active interface object 'ChoicesMade' to tap";
const std::map<std::string, int> kChosen = {{"DARK", 1}, {"lastS1", 3}, {"lastS0", 4}};

// One run of the binary, started now; its log and scene dump are named after it.
class AppRun {
public:
  AppRun(const TempDir& dir, const std::string& name, const fs::path& data, const std::string& args)
      : log_(dir / (name + ".log")), dump_(dir / (name + ".json")) {
    const std::string command = "exec " + std::string(ZC_BINARY) + " --headless --data-dir " +
                                data.string() + " --log " + log_.string() + " --dump-scene " +
                                dump_.string() + " " + args + " > " +
                                (dir / (name + ".out")).string() + " 2>&1";
    pid_ = fork();
    if (pid_ == 0) {
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~AppRun() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  AppRun(const AppRun&) = delete;
  AppRun& operator=(const AppRun&) = delete;

  pid_t pid() const { return pid_; }
  std::string log() const { return read_file(log_); }
  // Lines of the log that hold `text`.
  int said(const std::string& text) const {
    const std::string all = log();
    int n = 0;
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
  }
  // Waits up to `timeout` for the log to say `text` `times` times.
  bool wait_until_said(const std::string& text, int times, std::chrono::seconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (said(text) < times) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }
  int wait() {
    if (status_ < 0) {
      int raw = 0;
      waitpid(pid_, &raw, 0);
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
    }
    return status_;
  }
  // The preferences in the dump, as the run saw them at its end.
  std::map<std::string, int> prefs() const {
    const auto dump = nlohmann::json::parse(read_file(dump_), nullptr, false);
    std::map<std::string, int> out;
    if (dump.is_object() && dump.contains("prefs")) {
      for (const auto& [key, value] : dump["prefs"].items()) out[key] = value.get<int>();
    }
    return out;
  }

private:
  fs::path log_;
  fs::path dump_;
  pid_t pid_ = -1;
  int status_ = -1;
};

// What the next start finds in the folder.
std::map<std::string, int> stored(const TempDir& dir, const fs::path& data) {
  AppRun next(dir, "next", data, "--frames 1");
  EXPECT_EQ(next.wait(), 0) << next.log();
  return next.prefs();
}

bool holds(const std::map<std::string, int>& prefs, const std::map<std::string, int>& part) {
  for (const auto& [key, value] : part) {
    const auto it = prefs.find(key);
    if (it == prefs.end() || it->second != value) return false;
  }
  return true;
}

// Files in `folder` whose names hold ".broken-" or ".stray-": set aside as damaged or orphaned.
std::vector<std::string> set_aside(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".broken-") != std::string::npos || name.find(".stray-") != std::string::npos)
      names.push_back(name);
  }
  return names;
}

// On a 256 KiB data disk that is full from the start (a fresh folder, and one with the files of
// an earlier run), the choices wait in memory; room is made once the run has made them, and they
// reach the file with no further choice. Nothing is set aside: a full disk is no damage.
TEST(DataFolder, OnAFullDiskTheChoicesReachTheFileOnceThereIsRoom) {
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "an existing folder" : "a fresh folder");
    TempDir dir;
    SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    const fs::path data = disk.path();
    write_file(dir / "choices.jsonl", kChoices);
    if (existing) {
      AppRun earlier(dir, "earlier", data, "--fixed-dt 0.02 --seconds 0.5");
      ASSERT_EQ(earlier.wait(), 0) << earlier.log();
      ASSERT_TRUE(fs::exists(data / "outbox.db"));
    }
    disk.fill();
    AppRun run(dir, "run", data, "--seconds 5.5 --script " + (dir / "choices.jsonl").string());
    ASSERT_TRUE(run.wait_until_said(kChoicesMade, 1, 30s)) << run.log();
    EXPECT_EQ(run.said("this run keeps its preferences in memory"), 1) << run.log();
    EXPECT_EQ(run.said("takes writes again"), 0) << run.log();
    disk.make_room();
    ASSERT_EQ(run.wait(), 0) << run.log();
    EXPECT_TRUE(holds(run.prefs(), kChosen)) << run.log();
    EXPECT_EQ(run.said("takes writes again"), 1) << run.log();
    EXPECT_EQ(run.said("could not be stored"), 0) << run.log();
    const auto next = stored(dir, data);
    EXPECT_TRUE(holds(next, kChosen)) << "after the restart";
    EXPECT_EQ(next.at("start_count"), existing ? 3 : 2);
    EXPECT_EQ(set_aside(data), std::vector<std::string>{});
    if (existing) {
      EXPECT_TRUE(fs::exists(data / "outbox.db")) << "the healthy outbox stays in place";
    }
  }
}

// Two instances on one data folder: one owns it; the other says so in one line, keeps its
// choices in memory, renames nothing of the owner's, and stores its choices once the owner has
// ended. On a fresh folder both start at once, so either may be the owner.
TEST(DataFolder, ASecondInstanceKeepsItsChoicesInMemoryUntilTheFirstHasEnded) {
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "an existing folder" : "a fresh folder, both started at once");
    TempDir dir;
    const fs::path data = dir / "data";
    write_file(dir / "choices.jsonl", kChoices);
    if (existing) {
      AppRun earlier(dir, "earlier", data, "--fixed-dt 0.02 --seconds 0.5");
      ASSERT_EQ(earlier.wait(), 0) << earlier.log();
    }
    AppRun first(dir, "first", data, "--seconds 4");
    // On an existing folder the first is up (and owns the folder) before the second starts.
    if (existing) {
      ASSERT_TRUE(first.wait_until_said("STARTING", 1, 30s)) << first.log();
    }
    AppRun second(dir, "second", data, "--seconds 6 --script " + (dir / "choices.jsonl").string());
    ASSERT_EQ(first.wait(), 0) << first.log();
    ASSERT_EQ(second.wait(), 0) << second.log();
    const std::string line = "owns the data folder " + data.string() +
                             "; this run keeps its choices in memory and stores them once that "
                             "one has ended";
    if (existing) {
      EXPECT_EQ(
          second.said("another instance (process " + std::to_string(first.pid()) + ") " + line), 1)
          << second.log();
      EXPECT_EQ(second.said("the other instance has left"), 1) << second.log();
      EXPECT_EQ(first.said(line), 0) << first.log();
    } else {
      EXPECT_EQ(first.said(line) + second.said(line), 1) << first.log() << second.log();
    }
    EXPECT_TRUE(holds(second.prefs(), kChosen)) << second.log();
    EXPECT_EQ(first.said("could not be stored") + second.said("could not be stored"),
              first.said(line))
        << "only a second instance that ends first loses its choices, and says so";
    EXPECT_TRUE(holds(stored(dir, data), kChosen)) << "the second's choices reached the file";
    EXPECT_EQ(set_aside(data), std::vector<std::string>{});
  }
}

} // namespace
} // namespace zc::test
