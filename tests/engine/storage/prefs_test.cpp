/*
 * Exercises the integer store Prefs against files on disk: healthy, damaged, blocked, full, or
 * held by another process. A test usually prepares the path, constructs a Prefs on it, and judges
 * it by persistent() and moved_aside(), by the captured log, and by what a second Prefs on the
 * same path reads back. The log::Capture is constructed before the Prefs under test, because the
 * constructor itself logs what it found. Tests that need another process fork; the children leave
 * through _exit, so they never run the rest of the test program.
 */
#include "engine/core/log.hpp"
#include "engine/storage/file_lock.hpp"
#include "engine/storage/prefs.hpp"
#include "tests/support/hostile_files.hpp"
#include "tests/support/small_disk.hpp"
#include "tests/support/temp_dir.hpp"

#include <spdlog/spdlog.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>

namespace zc::test {
namespace {

using namespace std::chrono_literals;

// The inner scope closes the first Prefs, so the later reads can only come from the file. The key
// written twice must hold 4, not 3, and an absent key yields the caller's fallback, 7. The lowest
// int is spelled -2147483647 - 1 because 2147483648 does not fit an int before the minus applies.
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

// Both objects stay open, so the value has to be committed by the time set_int returns, and the
// reader must not answer from what it saw when it was opened. The fallback -1 tells a missing key
// from the stored 2.
TEST(Prefs, AWriteIsVisibleToAnotherConnectionAtOnce) {
  TempDir dir;
  Prefs writer(dir / "prefs.db");
  Prefs reader(dir / "prefs.db");
  writer.set_int("current_shop", 2);
  EXPECT_EQ(reader.get_int("current_shop", -1), 2);
}

// Pasted into a statement, this key would end the quoted text and drop the table. The second key
// is written afterwards to show that the table is still there.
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
  // Started before the Prefs, since the move is logged by the constructor.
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
  // The temporary Prefs is a second connection to the same path, so this reads the new file and
  // not the state of the object above.
  EXPECT_EQ(Prefs(file).get_int("DARK", 0), 1);
}

// Lines of the capture that hold `fragment`.
int said(const log::Capture& capture, const std::string& fragment) {
  int n = 0;
  // The comparison adds 0 or 1, so a line that holds the fragment twice still counts once.
  for (const auto& line : capture.lines()) n += line.text.find(fragment) != std::string::npos;
  return n;
}

// Prepares a database without going through Prefs. The ASSERT leaves only this helper, not the
// calling test. Closing the last connection also folds a write-ahead log into the main file.
void sql(const std::filesystem::path& file, const char* statements) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK) << statements;
  sqlite3_close(db);
}

// Each row damages the path in its own way and names the one log line expected for it. Whatever
// the damage, the store must end up writable and empty of the probe key.
TEST(Prefs, OnlyAFileSQLiteCallsCorruptIsMovedAsideAndEveryFreshStartIsLogged) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& file)> damage;
    bool moved_aside;
    const char* logged;
  };
  const Case cases[] = {
      {"garbage", [](const auto& f) { write_file(f, std::string(8192, 'z')); }, true,
       "was corrupt; moved it to"},
      {"truncated to half",
       [](const auto& f) {
         {
           // Closed by the inner scope before the bytes are read, so the file is complete when it
           // is cut. The 400 keys spread over several pages, which makes half the file too short
           // for the page count in its own header.
           Prefs prefs(f);
           for (int i = 0; i < 400; ++i) prefs.set_int("key" + std::to_string(i), i);
         }
         const std::string whole = read_file(f);
         write_file(f, whole.substr(0, whole.size() / 2));
       },
       true, "moved it to"},
      {"empty", [](const auto& f) { write_file(f, ""); }, false, "is empty; starting afresh"},
      {"missing", [](const auto&) {}, false, "does not exist yet; starting afresh"},
      {"a stray write-ahead log",
       [](const auto& f) {
         const auto other = f.parent_path() / "other.db";
         sql(other, "PRAGMA journal_mode=WAL; CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, "
                    "value INTEGER NOT NULL); INSERT INTO prefs VALUES ('DARK', 9);");
         // A copy of the path is extended with +=, which gives prefs.db-wal; operator/ would look
         // for an entry inside prefs.db.
         write_file(std::filesystem::path(f) += "-wal", "stray wal bytes of another database");
       },
       false, "had no database of its own; moved it to"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto file = dir / "prefs.db";
    c.damage(file);
    // Starts after the damage is done, so messages of the Prefs that the truncated case uses for
    // seeding are not counted.
    log::Capture capture;
    Prefs prefs(file);
    EXPECT_EQ(prefs.moved_aside().has_value(), c.moved_aside) << c.name;
    EXPECT_EQ(said(capture, c.logged), 1) << c.name;
    EXPECT_TRUE(prefs.persistent()) << c.name;
    // No row leaves DARK in prefs.db itself: the truncated file held only key0 to key399.
    EXPECT_FALSE(prefs.has_key("DARK")) << c.name << ": nothing invented";
    prefs.set_int("DARK", 1);
    EXPECT_EQ(Prefs(file).get_int("DARK", 0), 1) << c.name;
  }
}

TEST(Prefs, ATableOfAnotherShapeIsKeptAsideAndItsFittingRowsCarriedOver) {
  TempDir dir;
  const auto file = dir / "prefs.db";
  // The value column is declared TEXT, so SQLite stores the number 1 as the text '1'. Neither row
  // therefore fits an integer column, and the new table starts empty.
  sql(file, "CREATE TABLE prefs (key TEXT, value TEXT, note TEXT); "
            "INSERT INTO prefs VALUES ('DARK', 1, 'x'), ('lastS0', 'three', 'y');");
  log::Capture capture;
  Prefs prefs(file);
  EXPECT_EQ(said(capture, "had another shape; kept it as prefs_old_"), 1);
  // The file is a healthy database. Only the table is set aside inside it, so no file is moved.
  EXPECT_FALSE(prefs.moved_aside().has_value());
  EXPECT_EQ(prefs.all(), (std::map<std::string, int>{})) << "'1' as text is not an integer";
  prefs.set_int("lastS1", 4);
  EXPECT_EQ(Prefs(file).get_int("lastS1", 0), 4) << "writes succeed again";
}

// Runs `body` as an unprivileged user when the test runs as root, who would ignore the
// permissions under test; returns the body's exit status.
int as_unprivileged(const std::function<int()>& body) {
  // Without root the permissions already apply, so the body runs in this process.
  if (geteuid() != 0) return body();
  const pid_t pid = fork();
  if (pid == 0) {
    // The group goes first: after setuid the process has no right left to change it. Status 99
    // keeps a failed switch apart from the 0 or 1 of the body.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status; 100 stands for that and so counts as a failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// Three paths that cannot be written: a read-only file in a read-only folder, a folder in place of
// the file, and a file in place of the folder. Only the first has readable content, so only there
// must the earlier values show through beneath the new choice.
TEST(Prefs, AFileThatCannotBeOpenedOrWrittenIsLeftAloneAndTheRunKeepsItsChoicesInMemory) {
  namespace fs = std::filesystem;
  TempDir dir;
  // The unprivileged child needs to get into the temporary folder, and would otherwise fail for a
  // reason that is not under test.
  fs::permissions(dir.path(), fs::perms::all);
  {
    Prefs seed(dir / "ro/prefs.db");
    seed.set_int("DARK", 1);
    seed.set_int("lastS1", 4);
  }
  fs::create_directories(dir / "folder/prefs.db");
  write_file(dir / "file", "a file where the data folder should be");
  // Taken after the seeding Prefs has closed, so a later difference can only come from the cases
  // below.
  const std::string before = read_file(dir / "ro/prefs.db");
  fs::permissions(dir / "ro/prefs.db",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The folder loses its write permission too, so SQLite can make no journal beside the file. The
  // execute bits stay, because without them the file could not even be reached.
  fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const std::pair<fs::path, std::map<std::string, int>> cases[] = {
      {dir / "ro/prefs.db", {{"DARK", 1}, {"lastS1", 4}}},
      {dir / "folder/prefs.db", {}},
      {dir / "file/prefs.db", {}},
  };
  for (const auto& [file, kept] : cases) {
    const int status = as_unprivileged([&file = file, &kept = kept] {
      log::Capture capture;
      Prefs prefs(file);
      prefs.set_int("current_shop", 2);
      // The second write to the same key must replace the first in memory, giving 1, and must not
      // repeat the log line.
      prefs.set_int("current_shop", 1);
      std::map<std::string, int> expected = kept;
      expected["current_shop"] = 1;
      // Everything is folded into one exit status, because a failed EXPECT in a forked child would
      // not reach the parent's test result.
      const bool ok = !prefs.persistent() && !prefs.moved_aside() && prefs.all() == expected &&
                      prefs.get_int("current_shop", 0) == 1 &&
                      said(capture, "this run keeps its preferences in memory") == 1 &&
                      said(capture, "moved") == 0;
      return ok ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << file;
  }
  EXPECT_EQ(read_file(dir / "ro/prefs.db"), before) << "the read-only file is untouched";
  EXPECT_TRUE(fs::is_directory(dir / "folder/prefs.db"));
  // Entries of a folder can only be removed with write permission on it, so it is restored before
  // the temporary folder goes away.
  fs::permissions(dir / "ro", fs::perms::owner_all);
}

// Opening a FIFO can wait forever for its other end, and /dev/zero never comes to an end, so the
// kind of file has to be known before it is opened. In the last row the database is good and only
// the name of its journal is taken: its value must still be readable, though nothing may be
// written.
TEST(Prefs, ANameThatLeadsToNoRegularFileIsLeftAloneNeverWaitedOnAndTheRunKeepsItsChoicesInMemory) {
  struct Case {
    const char* name;
    const char* special; // the file made special, beside prefs.db
    std::function<void(const std::filesystem::path&)> make;
    std::map<std::string, int> kept;
  };
  const auto fifo = [](const std::filesystem::path& f) { make_fifo(f); };
  const Case cases[] = {
      {"prefs.db a FIFO", "prefs.db", fifo, {}},
      {"prefs.db a link to /dev/zero",
       "prefs.db",
       [](const auto& f) { std::filesystem::create_symlink("/dev/zero", f); },
       {}},
      {"a FIFO for the journal of a good file", "prefs.db-journal", fifo, {{"DARK", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir / "prefs.db";
    // The temporary closes at the end of the statement, before the special file takes its place
    // beside the database.
    if (!c.kept.empty()) Prefs(file).set_int("DARK", 1);
    c.make(dir / c.special);
    log::Capture capture;
    const auto prefs = unblocked(dir / c.special, [&] { return std::make_unique<Prefs>(file); });
    EXPECT_FALSE(prefs->persistent());
    EXPECT_FALSE(prefs->moved_aside());
    EXPECT_EQ(prefs->all(), c.kept);
    EXPECT_EQ(said(capture, std::string(c.special) + " is not a regular file"), 1);
    EXPECT_EQ(said(capture, "this run keeps its preferences in memory"), 1);
    EXPECT_EQ(said(capture, "moved"), 0);
    prefs->set_int("lastS1", 2);
    EXPECT_EQ(prefs->get_int("lastS1", 0), 2);
    // is_regular_file follows links, so the link to /dev/zero counts as a device. It would turn
    // true if a new database had replaced the special file.
    EXPECT_FALSE(std::filesystem::is_regular_file(dir / c.special)) << "left as it was";
  }
}

// A data folder on a small tmpfs that fills up: the run goes on with its choices in memory, says
// so once, and writes them to the file once there is room again. Needs the right to mount.
TEST(Prefs, AFullDiskKeepsTheChoicesInMemoryUntilThereIsRoomAgain) {
  SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  log::Capture capture;
  Prefs prefs(disk / "prefs.db");
  prefs.set_int("DARK", 1);
  disk.fill();
  // Goes on writing long after the first failure, so the single log line expected below also shows
  // that later failures stay quiet.
  for (int i = 0; i < 200; ++i) prefs.set_int("key" + std::to_string(i), i);
  EXPECT_FALSE(prefs.persistent());
  EXPECT_EQ(said(capture, "this run keeps its preferences in memory until a write succeeds"), 1);
  EXPECT_EQ(prefs.get_int("key199", -1), 199);
  EXPECT_EQ(prefs.get_int("DARK", 0), 1);
  disk.make_room();
  // Here a new write sets off the storing of everything that waited, key199 included.
  prefs.set_int("lastS1", 4);
  EXPECT_TRUE(prefs.persistent());
  // Opened while the first Prefs is still alive, so it sees what is in the file and not what a
  // closing Prefs might add.
  const Prefs reopened(disk / "prefs.db");
  EXPECT_EQ(reopened.get_int("key199", -1), 199) << "what waited in memory reached the file";
  EXPECT_EQ(reopened.get_int("lastS1", 0), 4);
}

// Files beside `file` whose names hold `part` (".broken-", ".stray-").
int files_named(const std::filesystem::path& file, const std::string& part) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    n += entry.path().filename().string().find(part) != std::string::npos;
  }
  return n;
}

// The choices of a run on a full disk wait in memory, win every read, and reach the file without
// another write once there is room (the next frame's try, at most a second later), or are named
// in the log when the run ends first. A file on a full disk is never moved aside.
TEST(Prefs, OnAFullDiskTheChoicesWaitInMemoryAndReachTheFileOnceThereIsRoom) {
  struct Case {
    const char* name;
    bool existing; // a file with choices of an earlier run
    bool full_at_start;
    bool room_in_time; // room is made before the run ends
  };
  const Case cases[] = {
      {"a fresh folder full from the start", false, true, true},
      {"an existing file full from the start", true, true, true},
      {"full after the start", true, false, true},
      {"full to the end", true, false, false},
  };
  // The later choices cover all of these keys: DARK goes from 0 to 1, lastS0 from 2 to 10,
  // start_count from 1 to 2, and lastS1 and lastS2 are new. A run that shows exactly the choices
  // has thus let no old value from the file win.
  const std::map<std::string, int> earlier = {{"DARK", 0}, {"lastS0", 2}, {"start_count", 1}};
  const std::map<std::string, int> choices = {
      {"DARK", 1}, {"lastS0", 10}, {"lastS1", 3}, {"lastS2", 1}, {"start_count", 2}};
  for (const Case& c : cases) {
    SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    const auto file = disk / "prefs.db";
    if (c.existing) {
      Prefs seed(file);
      for (const auto& [key, value] : earlier) seed.set_int(key, value);
    }
    // Filled before the constructor runs, so opening the file, or making it in the first row,
    // already meets the full disk.
    if (c.full_at_start) disk.fill();
    log::Capture capture;
    {
      // Needed only as the argument of on_frame_end. The scope around it ends the run: the Prefs
      // is destroyed before the log is searched for values that could not be stored.
      Runtime runtime;
      Prefs prefs(file);
      if (c.existing) {
        EXPECT_EQ(prefs.get_int("lastS0", -1), 2) << c.name << ": read as it was";
      }
      if (!c.full_at_start) disk.fill();
      for (const auto& [key, value] : choices) prefs.set_int(key, value);
      EXPECT_FALSE(prefs.persistent()) << c.name;
      EXPECT_EQ(prefs.all(), choices) << c.name << ": the values in memory win";
      if (c.room_in_time) {
        disk.make_room();
        const auto room = std::chrono::steady_clock::now();
        // The 3 s limit turns a store that never recovers into a failed expectation instead of an
        // endless loop.
        while (!prefs.persistent() && std::chrono::steady_clock::now() - room < 3s) {
          prefs.on_frame_end(runtime);
          std::this_thread::sleep_for(10ms);
        }
        EXPECT_TRUE(prefs.persistent()) << c.name << ": stored with no further write";
        // The next try may be a whole interval away; the extra 500 ms allows for the 10 ms sleeps
        // and a slow machine.
        EXPECT_LE(std::chrono::steady_clock::now() - room, Prefs::kRetryInterval + 500ms);
      }
    }
    // Exactly one line when the run ended with values still waiting, and none when they reached
    // the file.
    EXPECT_EQ(said(capture, "values could not be stored"), c.room_in_time ? 0 : 1) << c.name;
    EXPECT_EQ(files_named(file, ".broken-"), 0) << c.name << ": a full disk is no corruption";
    // In the last row this is the first room made, after the run has ended. The restart must then
    // find the values of the earlier run, whole and unmixed.
    disk.make_room();
    const Prefs restarted(file);
    EXPECT_EQ(restarted.all(), c.room_in_time ? choices : earlier) << c.name;
  }
}

// Without a bound the write-ahead log grows by a page a write up to 4 MB before its first
// checkpoint: on a 256 KiB disk it filled the disk by itself after some 30 choices.
TEST(Prefs, TheWriteAheadLogStaysSmallWhateverTheNumberOfWrites) {
  SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  const auto wal = disk / "prefs.db-wal";
  Prefs prefs(disk / "prefs.db");
  std::uintmax_t largest = 0;
  // Only 20 different keys are used, so the table stops growing after 20 writes and the remaining
  // 580 add only to the log.
  for (int i = 0; i < 600; ++i) {
    prefs.set_int("key" + std::to_string(i % 20), i);
    std::error_code ec;
    // With an error code, file_size returns the largest uintmax_t on failure, so a missing log
    // breaks the bound below instead of passing as size 0.
    largest = std::max(largest, std::filesystem::file_size(wal, ec));
    ASSERT_TRUE(prefs.persistent()) << "write " << i << " with the WAL at " << largest;
  }
  // 80 KiB leaves 16 KiB above the 64 KiB for the transaction that crosses it.
  EXPECT_LE(largest, 80u * 1024) << "64 KiB and the transaction that passes it";
  RecordProperty("largest_wal_bytes", std::to_string(largest));
}

// A second instance on a folder another process owns says so in one line, reads the owner's file
// as it changes, keeps its own choices in memory and touches none of the owner's files, not even
// the journal of a file being made (which looks stray to anyone but its owner). Once the owner has
// ended, however it ended, the next try takes the folder over and stores the waiting choices.
TEST(Prefs, OneProcessOwnsTheDataFolderAndAnotherTakesItOverWhenItEnds) {
  struct Case {
    const char* name;
    bool being_made; // the owner is making the file: it is empty, beside a journal
    bool killed;     // else the owner ends normally
  };
  const Case cases[] = {
      {"an existing file, its owner ends", false, false},
      {"an existing file, its owner is killed", false, true},
      {"a file being made, its owner is killed", true, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto file = dir / "prefs.db";
    const auto journal = dir / "prefs.db-journal";
    // The owner reports on the first pipe that its files are in place, then blocks on the second
    // until it is told to end or is killed.
    int ready[2];
    int end[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(end), 0);
    const pid_t owner = fork();
    ASSERT_GE(owner, 0);
    if (owner == 0) {
      spdlog::set_level(spdlog::level::off);
      char byte = 0;
      if (c.being_made) {
        // Holding the lock file by hand freezes an owner halfway through making its database, a
        // moment too short to catch with a real Prefs.
        FileLock lock(dir / "instance.lock");
        if (!lock.try_lock()) _exit(3);
        write_file(file, "");
        write_file(journal, "the journal of a file being made");
        if (::write(ready[1], "+", 1) != 1 || ::read(end[0], &byte, 1) != 1) _exit(4);
      } else {
        Prefs prefs(file);
        prefs.set_int("owner", 7);
        // The Prefs is still in scope while the read blocks, so the folder stays owned. On a
        // normal end it is destroyed before the _exit below.
        if (::write(ready[1], "+", 1) != 1 || ::read(end[0], &byte, 1) != 1) _exit(4);
      }
      _exit(0);
    }
    char byte = 0;
    // Waits until the owner holds the folder; otherwise the second Prefs could get there first.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << c.name;
    log::Capture capture;
    Prefs second(file);
    EXPECT_EQ(said(capture, "another instance (process " + std::to_string(owner) +
                                ") owns the data folder " + dir.path().string() +
                                "; this run keeps its choices in memory"),
              1)
        << c.name;
    EXPECT_FALSE(second.persistent()) << c.name;
    if (!c.being_made) {
      EXPECT_EQ(second.get_int("owner", 0), 7) << c.name << ": the owner's file, read";
    }
    second.set_int("DARK", 1);
    EXPECT_EQ(second.get_int("DARK", 0), 1) << c.name;
    EXPECT_FALSE(second.retry()) << c.name << ": the owner still runs";
    // A third Prefs, also shut out by the owner, can only read the file, so it shows that the
    // waiting choice has not been written there.
    EXPECT_FALSE(Prefs(file).has_key("DARK")) << c.name << ": not in the file while it runs";
    EXPECT_EQ(files_named(file, ".stray-") + files_named(file, ".broken-"), 0) << c.name;
    if (c.being_made) {
      EXPECT_EQ(read_file(journal), "the journal of a file being made") << c.name;
    }

    if (c.killed) {
      ::kill(owner, SIGKILL);
    } else {
      ASSERT_EQ(::write(end[1], "+", 1), 1);
    }
    int status = 0;
    // Returns only once the owner has ended, so the retry below does not race with an owner that
    // is still leaving.
    waitpid(owner, &status, 0);
    for (int fd : {ready[0], ready[1], end[0], end[1]}) ::close(fd);
    EXPECT_TRUE(second.retry()) << c.name;
    EXPECT_TRUE(second.persistent()) << c.name;
    EXPECT_EQ(said(capture, "the other instance has left"), 1) << c.name;
    const Prefs after(file);
    EXPECT_EQ(after.get_int("DARK", 0), 1) << c.name << ": the waiting choice reached the file";
    if (!c.being_made) {
      EXPECT_EQ(after.get_int("owner", 0), 7) << c.name;
    }
  }
}

// A child process writes round-numbered keys and reports each write once set_int has returned;
// it is killed with SIGKILL at a random moment. Every reported write must be there with its
// value, nothing beyond the one write in flight may appear, and the file must never need moving
// aside. ZC_PREFS_KILLS sets the number of kills (a long run: ZC_PREFS_KILLS=2000).
TEST(Prefs, KilledAtRandomMomentsItKeepsEveryAcknowledgedWriteAndInventsNothing) {
  const char* asked = std::getenv("ZC_PREFS_KILLS");
  // An unset variable gives 60 rounds. Text that is no number becomes 0 in atoi and is raised to
  // 1, so at least one kill takes place.
  const int kills = asked ? std::max(1, std::atoi(asked)) : 60;
  TempDir dir;
  const auto file = dir / "prefs.db";
  // The fixed seed repeats the same delays in each run; where in a write the kill lands still
  // depends on the scheduler.
  std::mt19937 random(20261224);
  std::uniform_int_distribution<int> delay_us(0, 8000);
  int acknowledged_total = 0;
  // The file is shared by all rounds, so each child after the first opens what a killed one left
  // and the parent has since checked.
  for (int round = 0; round < kills; ++round) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(pipe_fds[0]);
      spdlog::set_level(spdlog::level::off);
      Prefs prefs(file);
      for (int i = 0;; ++i) {
        // The value follows from the key, so a wrong one can be recognised without a record: in
        // round 2 the key r2_3 holds 3 * 7 + 2 = 23.
        prefs.set_int("r" + std::to_string(round) + "_" + std::to_string(i), i * 7 + round);
        if (::write(pipe_fds[1], "+", 1) != 1) _exit(3);
      }
    }
    ::close(pipe_fds[1]);
    char first = 0;
    // The delay starts at the first acknowledged write, so every round has at least one write to
    // look for.
    ASSERT_EQ(::read(pipe_fds[0], &first, 1), 1) << "the child wrote once";
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // Counts the byte already read above.
    int acknowledged = 1;
    char buffer[4096];
    // Bytes written before the kill stay in the pipe. With the child dead and the parent's own
    // write end closed, read returns 0 after the last of them and the loop ends.
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
      acknowledged += static_cast<int>(n);
    }
    ::close(pipe_fds[0]);
    acknowledged_total += acknowledged;

    log::Capture capture;
    Prefs prefs(file);
    ASSERT_FALSE(prefs.moved_aside()) << "round " << round;
    ASSERT_TRUE(prefs.persistent()) << "round " << round;
    const std::string prefix = "r" + std::to_string(round) + "_";
    int found = 0;
    for (const auto& [key, value] : prefs.all()) {
      // The underscore in the prefix keeps round 1 from taking the keys of round 10 for its own.
      if (key.rfind(prefix, 0) != 0) continue;
      const int i = std::stoi(key.substr(prefix.size()));
      EXPECT_EQ(value, i * 7 + round) << key;
      // Indexes start at 0, so with 5 acknowledged writes r0_0 to r0_4 must be there, and r0_5 may
      // be: its write can have finished just before its byte was sent.
      EXPECT_LE(i, acknowledged) << key << ": beyond the write in flight";
      ++found;
    }
    ASSERT_GE(found, acknowledged) << "round " << round << ": an acknowledged write is missing";
  }
  RecordProperty("kills", kills);
  RecordProperty("acknowledged_writes", acknowledged_total);
}

} // namespace
} // namespace zc::test
