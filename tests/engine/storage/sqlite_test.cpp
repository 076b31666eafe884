/*
 * Checks two helpers for SQLite files. One renames a damaged database together with its journals;
 * the other reads a database without leaving anything beside it. Both tests compare the folder
 * before and after, since stray or lost side files are what they guard against.
 */
#include "engine/storage/sqlite.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace zc::test {
namespace {

namespace fs = std::filesystem;

// Takes the path by value, so the caller's stays as it is; x.db becomes x.db-wal.
fs::path with(fs::path p, const char* suffix) { return p += suffix; }

TEST(Sqlite, AFileMovedAsideTakesItsJournalsAlongAndNothingIsDeleted) {
  TempDir dir;
  const auto file = dir / "x.db";
  write_file(file, "database");
  write_file(with(file, "-wal"), "write-ahead log");
  write_file(with(file, "-journal"), "rollback journal");

  const auto aside = sqlite::move_aside(file);
  ASSERT_TRUE(aside) << aside.error();
  EXPECT_EQ(aside->filename().string().rfind("x.db.broken-", 0), 0u) << *aside;
  EXPECT_EQ(read_file(*aside), "database");
  EXPECT_EQ(read_file(with(*aside, "-wal")), "write-ahead log");
  EXPECT_EQ(read_file(with(*aside, "-journal")), "rollback journal");
  EXPECT_FALSE(fs::exists(with(*aside, "-shm"))) << "only what was there";
  // The empty suffix stands for the database file itself.
  for (const char* left : {"", "-wal", "-shm", "-journal"}) {
    EXPECT_FALSE(fs::exists(with(file, left))) << left;
  }
  EXPECT_FALSE(sqlite::move_aside(dir / "missing.db")) << "a file that is not there stays an error";
}

// '%', '?' and '#' mean something in a URI; the look must still find this file.
TEST(Sqlite, AnImmutableLookReadsAFileOfAnyNameAndWritesNothingBesideIt) {
  TempDir dir;
  // Read as a URI without escaping, %41 would turn into A, the question mark would start the
  // parameters and # would cut off the rest.
  const auto file = dir / "odd%41?x=1#y.db";
  {
    // In WAL mode, whose readers otherwise make a -shm.
    auto opened = sqlite::open(file, {.flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE});
    ASSERT_FALSE(opened.failure) << opened.failure->message;
    ASSERT_TRUE(opened.db.exec("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (42)"));
  }
  // An immutable connection ignores a write-ahead log, so the row must already be in the main
  // file.
  ASSERT_FALSE(fs::exists(with(file, "-wal")));

  const sqlite::Database look = sqlite::open_immutable(file);
  sqlite::Statement q(look, "SELECT v FROM t");
  ASSERT_TRUE(q) << look.message();
  ASSERT_EQ(sqlite3_step(q.get()), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(q.get(), 0), 42);
  for (const char* side : {"-wal", "-shm", "-journal"}) {
    EXPECT_FALSE(fs::exists(with(file, side))) << side;
  }
  EXPECT_FALSE(sqlite::open_immutable(dir / "missing.db")) << "nothing is created";
  EXPECT_FALSE(fs::exists(dir / "missing.db"));
}

} // namespace
} // namespace zc::test
