// Runs the real binary headless and looks at its exit status, log file and scene dump.
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace zc::test {
namespace {

struct BinaryRun {
  int status = -1;
  std::string log;
  nlohmann::json dump;
};

BinaryRun run_binary(const TempDir& dir, const std::string& args) {
  const std::string log = (dir / "run.log").string();
  const std::string dump = (dir / "dump.json").string();
  const std::string command = std::string(ZC_BINARY) + " --headless --data-dir " +
                              (dir / "data").string() + " --log " + log + " --dump-scene " + dump +
                              " " + args + " > " + (dir / "stdout.txt").string() + " 2>&1";
  BinaryRun run;
  const int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.log = read_file(log);
  const std::string dumped = read_file(dump);
  if (!dumped.empty()) run.dump = nlohmann::json::parse(dumped);
  return run;
}

const nlohmann::json* find_object(const nlohmann::json& dump, const std::string& path) {
  for (const auto& o : dump["objects"]) {
    if (o["path"] == path) return &o;
  }
  return nullptr;
}

TEST(Binary, ABoundedRunLoadsTheNextSceneAndDumpsItWithTheSurvivor) {
  TempDir dir;
  const BinaryRun run = run_binary(dir, "--fixed-dt 0.02 --seconds 1");
  ASSERT_EQ(run.status, 0) << read_file(dir / "stdout.txt");
  EXPECT_NE(run.log.find("[info] demo: booting\n"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("[info] demo: loading scene 1\n"), std::string::npos);
  const auto* boot = find_object(run.dump, "Boot");
  ASSERT_NE(boot, nullptr) << "marked to survive scene changes";
  EXPECT_EQ((*boot)["components"][0]["type"], "DemoBoot");
  EXPECT_EQ((*boot)["components"][0]["fields"]["ticks"], 1);
  EXPECT_EQ((*boot)["children"], 1);
  EXPECT_EQ(find_object(run.dump, "BootOnly"), nullptr) << "replaced with the first scene";
  const auto* model = find_object(run.dump, "Turntable/Model");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ((*model)["active_in_hierarchy"], true);
  EXPECT_TRUE(run.dump["prefs"].is_object());
}

TEST(Binary, BadContentExitsNonZeroWithOneMessage) {
  TempDir dir;
  write_file(dir / "content/scenes.json", R"({"scenes": ["s.json"]})");
  write_file(dir / "content/s.json",
             R"({"objects": [{"name": "A", "children": [{"name": "B",
                 "components": [{"type": "Spinner", "degreesPerSecond": [1, 2]}]}]}]})");
  const BinaryRun run = run_binary(dir, "--frames 5 --content " + (dir / "content").string());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.log.find("[error] s.json: A/B: field 'Spinner.degreesPerSecond': expected an "
                         "array of 3 numbers, got an array"),
            std::string::npos)
      << run.log;
}

TEST(Binary, AMalformedScriptNamesTheLine) {
  TempDir dir;
  write_file(dir / "input.jsonl", "{\"t\": 0, \"key\": \"back\"}\n{\"t\": 1, \"touch\": \"began\"}\n");
  const BinaryRun run = run_binary(dir, "--frames 5 --script " + (dir / "input.jsonl").string());
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.log.find("line 2: a touch needs numbers \"x\" and \"y\""), std::string::npos)
      << run.log;
}

TEST(Binary, ABadCommandLineExitsWithUsage) {
  TempDir dir;
  const BinaryRun run = run_binary(dir, "--frames many");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(read_file(dir / "stdout.txt").find("--frames: expects a whole number"),
            std::string::npos);
}

} // namespace
} // namespace zc::test
