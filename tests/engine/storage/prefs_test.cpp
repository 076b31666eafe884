#include "engine/core/log.hpp"
#include "engine/storage/prefs.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace zc::test {
namespace {

TEST(Prefs, ValuesSurviveAReopen) {
  TempDir dir;
  {
    Prefs prefs(dir / "data/prefs.db");
    EXPECT_FALSE(prefs.has_key("lastS1"));
    EXPECT_EQ(prefs.get_int("lastS1", 7), 7);
    prefs.set_int("lastS1", 3);
    prefs.set_int("lastS1", 4);
    prefs.set_int("DARK", -2147483647 - 1);
  }
  Prefs reopened(dir / "data/prefs.db");
  EXPECT_TRUE(reopened.has_key("lastS1"));
  EXPECT_EQ(reopened.get_int("lastS1", 0), 4);
  EXPECT_EQ(reopened.get_int("DARK", 0), -2147483647 - 1);
  EXPECT_EQ(reopened.all(), (std::map<std::string, int>{{"DARK", -2147483647 - 1}, {"lastS1", 4}}));
}

TEST(Prefs, AWriteIsVisibleToAnotherConnectionAtOnce) {
  TempDir dir;
  Prefs writer(dir / "prefs.db");
  Prefs reader(dir / "prefs.db");
  writer.set_int("current_shop", 2);
  EXPECT_EQ(reader.get_int("current_shop", -1), 2);
}

TEST(Prefs, KeysAreDataNotSql) {
  TempDir dir;
  Prefs prefs(dir / "prefs.db");
  const std::string nasty = "x'); DROP TABLE prefs; --";
  prefs.set_int(nasty, 1);
  prefs.set_int("kept", 2);
  EXPECT_EQ(prefs.get_int(nasty, 0), 1);
  EXPECT_EQ(prefs.get_int("kept", 0), 2);
}

TEST(Prefs, ACorruptFileIsMovedAsideAndAFreshOneStarted) {
  TempDir dir;
  const auto file = dir / "prefs.db";
  write_file(file, std::string(4096, 'z'));
  log::Capture capture;
  Prefs prefs(file);
  ASSERT_TRUE(prefs.moved_aside().has_value());
  EXPECT_EQ(read_file(*prefs.moved_aside()), std::string(4096, 'z')) << "never deleted";
  bool logged = false;
  for (const auto& line : capture.lines()) {
    logged = logged || (line.level == log::Level::error &&
                        line.text.find("moved it to") != std::string::npos);
  }
  EXPECT_TRUE(logged);
  prefs.set_int("DARK", 1);
  EXPECT_EQ(Prefs(file).get_int("DARK", 0), 1);
}

} // namespace
} // namespace zc::test
