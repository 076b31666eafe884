// A scripted walk through every screen of the real binary, compared with the scene dump it gave
// when it was last changed on purpose. Restructuring content or engine code must leave it alone.
// After an intended change: ZC_UPDATE_GOLDEN=1 ./e2e_every_screen_tests, then review the diff.
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <vector>

namespace zc::test {
namespace {

using nlohmann::json;

const std::filesystem::path kFolder =
    std::filesystem::path(ZC_SOURCE_DIR) / "tests/e2e/every_screen";

// One object a line, then the preferences and the analytics events, so that a diff of the file
// shows what moved.
std::string golden_text(const json& dump) {
  std::string text;
  for (const auto& object : dump["objects"]) text += object.dump() + "\n";
  text += json{{"prefs", dump["prefs"]}}.dump() + "\n";
  text += json{{"events", dump["events"]}}.dump() + "\n";
  return text;
}

json parse_golden(const std::string& text) {
  json dump{{"objects", json::array()}, {"events", json::array()}};
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    json entry = json::parse(line);
    if (entry.contains("prefs")) {
      dump["prefs"] = entry["prefs"];
    } else if (entry.contains("events")) {
      dump["events"] = entry["events"];
    } else {
      dump["objects"].push_back(std::move(entry));
    }
  }
  return dump;
}

bool numbers_match(const json& a, const json& b) {
  const double x = a.get<double>();
  const double y = b.get<double>();
  return std::abs(x - y) <= 1e-4 * std::max({1.0, std::abs(x), std::abs(y)});
}

// The JSON pointer of `key` below `at`.
std::string below(const std::string& at, std::string_view key) {
  std::string pointer = at;
  pointer += '/';
  pointer += key;
  return pointer;
}

// Where `got` differs from `want`, as JSON pointers below `at`; numbers within a small tolerance,
// since the release and the sanitizer builds round differently.
void differences(const json& want, const json& got, const std::string& at,
                 std::vector<std::string>& out) {
  if (want.is_number() && got.is_number()) {
    if (!numbers_match(want, got)) out.push_back(at + ": " + want.dump() + " -> " + got.dump());
    return;
  }
  if (want.type() != got.type()) {
    out.push_back(at + ": " + want.dump().substr(0, 80) + " -> " + got.dump().substr(0, 80));
    return;
  }
  if (want.is_object()) {
    for (const auto& [key, value] : want.items()) {
      if (!got.contains(key)) {
        out.push_back(below(at, key) + ": missing");
      } else {
        differences(value, got[key], below(at, key), out);
      }
    }
    for (const auto& [key, value] : got.items()) {
      if (!want.contains(key)) out.push_back(below(at, key) + ": new");
    }
  } else if (want.is_array()) {
    if (want.size() != got.size()) {
      out.push_back(at + ": " + std::to_string(want.size()) + " entries -> " +
                    std::to_string(got.size()));
      return;
    }
    for (std::size_t i = 0; i < want.size(); ++i) {
      differences(want[i], got[i], below(at, std::to_string(i)), out);
    }
  } else if (want != got) {
    out.push_back(at + ": " + want.dump() + " -> " + got.dump());
  }
}

TEST(EveryScreen, TheWalkThroughEveryScreenLeavesTheSceneAsBefore) {
  TempDir dir;
  const std::string command = std::string(ZC_BINARY) + " --headless --fixed-dt 0.02 --seconds 15" +
                              " --data-dir " + (dir / "data").string() + " --script " +
                              (kFolder / "script.jsonl").string() + " --dump-scene " +
                              (dir / "dump.json").string() + " > " + (dir / "out.txt").string() +
                              " 2>&1";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << read_file(dir / "out.txt");
  const json got = json::parse(read_file(dir / "dump.json"));

  const auto golden = kFolder / "dump.jsonl";
  if (const char* update = std::getenv("ZC_UPDATE_GOLDEN"); update && *update) {
    std::ofstream(golden, std::ios::binary) << golden_text(got);
    GTEST_SKIP() << "wrote " << golden;
  }
  const json want = parse_golden(read_file(golden));
  ASSERT_FALSE(want["objects"].empty()) << "no golden dump at " << golden;

  std::vector<std::string> found;
  differences(want["prefs"], got["prefs"], "prefs", found);
  differences(want["events"], got["events"], "events", found);
  const auto& objects_want = want["objects"];
  const auto& objects_got = got["objects"];
  for (std::size_t i = 0; i < std::min(objects_want.size(), objects_got.size()); ++i) {
    differences(objects_want[i], objects_got[i], objects_want[i]["path"].get<std::string>(), found);
  }
  if (objects_want.size() != objects_got.size()) {
    found.push_back(std::to_string(objects_want.size()) + " objects -> " +
                    std::to_string(objects_got.size()));
  }
  std::string shown;
  for (std::size_t i = 0; i < std::min<std::size_t>(found.size(), 40); ++i) {
    shown += found[i] + "\n";
  }
  EXPECT_TRUE(found.empty()) << found.size() << " difference(s), the first:\n" << shown;
}

} // namespace
} // namespace zc::test
