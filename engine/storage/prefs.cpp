/*
 * Stores named integers in an SQLite table and falls back to a map in memory when the file cannot
 * be used. The constructor opens and checks the file, moves a corrupt one aside and tries once
 * more, and on any remaining fault closes it and runs from memory_. While the database is open,
 * memory_ holds the values whose writes failed, so reads look there before the file. A later
 * successful write sends them to the file as well.
 */
#include "engine/storage/prefs.hpp"

#include "engine/core/log.hpp"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <tuple>
#include <vector>

namespace zc {
namespace {

// Owns one prepared statement. A null database or a failed prepare leaves it null, which callers
// test before use; finalizing null does nothing.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  Statement(sqlite3* db, const char* sql) {
    if (db) sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  }
  ~Statement() { sqlite3_finalize(stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  explicit operator bool() const { return stmt != nullptr; }
};

constexpr const char* kCreateTable =
    "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)";

// What SQLite says of a file that holds no intact database; anything else (permissions, a
// read-only or full disk, locks) says nothing about the data in it.
bool is_corruption(int code) {
  // Extended result codes keep the primary code in their low byte: 267 (11 + 256) is a kind of
  // SQLITE_CORRUPT, which is 11. Without the mask such codes would count as merely unusable.
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string stamp() {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count());
}

// SQLite finds these by name next to the database, so they have to be moved along with it.
const char* const kSideFiles[] = {"-wal", "-shm", "-journal"};

std::filesystem::path with_suffix(std::filesystem::path p, const std::string& suffix) {
  // Appends to the file name itself; the / operator would start a new path component.
  p += suffix;
  return p;
}

// A read-only look that writes nothing next to the file (no -shm, no -wal).
std::string immutable_uri(const std::filesystem::path& file) {
  std::string uri = "file:";
  for (const char c : std::filesystem::absolute(file).string()) {
    // In a URI these begin an escape, the query and the fragment. A file named a#b becomes a%23b;
    // unescaped, the path would end at a.
    if (c == '%' || c == '?' || c == '#') {
      static const char* hex = "0123456789ABCDEF";
      uri += '%';
      uri += hex[(static_cast<unsigned char>(c) >> 4) & 0xf];
      uri += hex[static_cast<unsigned char>(c) & 0xf];
    } else {
      uri += c;
    }
  }
  return uri + "?immutable=1";
}

} // namespace

Prefs::Prefs(std::filesystem::path file) : file_(std::move(file)) {
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  const bool present = std::filesystem::exists(file_, ec);
  // SQLite takes a file of zero bytes for a new database, so it is treated like a missing one.
  const bool empty = present && std::filesystem::is_regular_file(file_, ec) &&
                     std::filesystem::file_size(file_, ec) == 0;
  if (!present || empty) {
    // A journal or WAL without its database belongs to another one; replaying it could invent
    // values.
    for (const char* suffix : kSideFiles) {
      const auto side = with_suffix(file_, suffix);
      if (!std::filesystem::exists(side, ec)) continue;
      const auto aside = with_suffix(side, ".stray-" + stamp());
      std::filesystem::rename(side, aside, ec);
      log::warning("preferences: {} had no database of its own; moved it to {}", side.string(),
                   aside.string());
    }
    log::info("preferences: {} {}; starting afresh", file_.string(),
              empty ? "is empty" : "does not exist yet");
  }
  Problem problem = open_and_check();
  if (problem.fault == Fault::corrupt) {
    log::error("preferences: {}", problem.text);
    // The handle has to be closed before the file is renamed; open_and_check then makes a new file
    // at the old path. If the move failed, the second check meets the same file and memory takes
    // over.
    close();
    move_aside();
    problem = open_and_check();
  }
  if (problem.fault != Fault::none) {
    // Leaves db_ null, which sends set_int to memory_ alone and makes every Statement on it empty.
    close();
    run_in_memory(problem.text);
  }
}

Prefs::~Prefs() { close(); }

// Statements must be finalized first, or sqlite3_close refuses with SQLITE_BUSY; they are all
// locals of the methods that use them. Calling it again does nothing.
void Prefs::close() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

void Prefs::move_aside() {
  std::error_code ec;
  const auto aside = with_suffix(file_, ".broken-" + stamp());
  // The database goes first: if it cannot be moved, its side files stay beside it.
  std::filesystem::rename(file_, aside, ec);
  if (ec) {
    log::error("preferences: {} is corrupt and could not be moved aside: {}", file_.string(),
               ec.message());
    return;
  }
  moved_aside_ = aside;
  for (const char* suffix : kSideFiles) {
    const auto side = with_suffix(file_, suffix);
    if (std::filesystem::exists(side, ec))
      std::filesystem::rename(side, with_suffix(aside, suffix), ec);
  }
  log::error("preferences: {} was corrupt; moved it to {} and started afresh", file_.string(),
             aside.string());
}

// Fills memory_ with whatever rows can still be read. A file that does not open, or has no such
// table, leaves it empty, and the run goes on with the callers' defaults.
void Prefs::run_in_memory(const std::string& why) {
  sqlite3* ro = nullptr;
  if (sqlite3_open_v2(immutable_uri(file_).c_str(), &ro, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                      nullptr) == SQLITE_OK) {
    // Limiting keys to text also means sqlite3_column_text does not meet a NULL key.
    Statement q(ro, "SELECT key, value FROM prefs WHERE typeof(key) = 'text'");
    while (q && sqlite3_step(q.stmt) == SQLITE_ROW) {
      memory_[reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, 0))] =
          sqlite3_column_int(q.stmt, 1);
    }
  }
  // Needed after a failed open as well, since SQLite usually hands back a handle then too.
  sqlite3_close(ro);
  log::error("preferences: {}; left the file as it is, this run keeps its preferences in memory "
             "({} read from the file)",
             why, memory_.size());
}

Prefs::Problem Prefs::open_and_check() {
  auto problem = [this](int code, const std::string& what) {
    return Problem{is_corruption(code) ? Fault::corrupt : Fault::unusable,
                   what + " " + file_.string() + ": " +
                       (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code))};
  };
  const int opened =
      sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (opened != SQLITE_OK) return problem(opened, "cannot open");
  sqlite3_extended_result_codes(db_, 1);
  // Waits up to a second for another connection's lock before giving up.
  sqlite3_busy_timeout(db_, 1000);
  // SQLite may open a write-protected file read-only although writing was asked for, and still
  // report success.
  if (sqlite3_db_readonly(db_, "main") == 1) {
    return {Fault::unusable, "cannot write " + file_.string() + ": it opens read-only"};
  }
  {
    // The block finalizes this statement before the journal mode changes, which an unfinished read
    // could prevent.
    Statement check(db_, "PRAGMA quick_check");
    if (!check) return problem(sqlite3_errcode(db_), "cannot check");
    const int stepped = sqlite3_step(check.stmt);
    if (stepped != SQLITE_ROW) return problem(stepped, "cannot check");
    // An intact file gives the single row "ok"; otherwise the first row describes a problem.
    const std::string verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.stmt, 0));
    if (verdict != "ok") {
      return {Fault::corrupt, file_.string() + " failed its integrity check: " + verdict};
    }
  }
  // With FULL, the write-ahead log is synced at every commit, so a stored value outlasts a power
  // cut.
  for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL"}) {
    if (const int done = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); done != SQLITE_OK) {
      return problem(done, "cannot set up");
    }
  }
  return check_table();
}

// Creates the table, or mends one of another shape (left by another program or an older build):
// it is kept under another name and its rows that fit are copied into a new one.
Prefs::Problem Prefs::check_table() {
  using Column = std::tuple<std::string, std::string, int, int>; // name, type, not null, key
  std::vector<Column> columns;
  {
    Statement info(db_, "PRAGMA table_info(prefs)");
    // One row per column of the table, none when there is no table; 1, 2, 3 and 5 are its name,
    // type, NOT NULL flag and place in the primary key.
    while (info && sqlite3_step(info.stmt) == SQLITE_ROW) {
      columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(info.stmt, 1)),
                           reinterpret_cast<const char*>(sqlite3_column_text(info.stmt, 2)),
                           sqlite3_column_int(info.stmt, 3), sqlite3_column_int(info.stmt, 5));
    }
  }
  const std::vector<Column> ours = {{"key", "TEXT", 1, 1}, {"value", "INTEGER", 1, 0}};
  // Compares order and count too, so the same two columns swapped, or a third one, also count as
  // another shape.
  if (columns == ours) return {};
  std::string sql;
  const std::string kept = "prefs_old_" + stamp();
  if (columns.empty()) {
    sql = kCreateTable;
  } else {
    bool key = false;
    bool value = false;
    for (const auto& c : columns) {
      key = key || std::get<0>(c) == "key";
      value = value || std::get<0>(c) == "value";
    }
    // One transaction: a failure at any step leaves the old table under its own name. IMMEDIATE
    // takes the write lock at the start.
    sql = "BEGIN IMMEDIATE; ALTER TABLE prefs RENAME TO " + kept + "; " + kCreateTable + "; ";
    if (key && value) {
      // OR REPLACE copes with an old table that allowed a key twice: the row copied later wins. A
      // value stored as the text 'on' is not copied and remains in the renamed table. Without both
      // columns the new table starts empty.
      sql += "INSERT OR REPLACE INTO prefs SELECT key, value FROM " + kept +
             " WHERE typeof(key) = 'text' AND typeof(value) = 'integer'; ";
    }
    sql += "COMMIT";
  }
  if (const int done = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
      done != SQLITE_OK) {
    // Built before the rollback, which would overwrite the message sqlite3_errmsg gives.
    Problem p{is_corruption(done) ? Fault::corrupt : Fault::unusable,
              "cannot make the prefs table of " + file_.string() + ": " + sqlite3_errmsg(db_)};
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return p;
  }
  if (!columns.empty()) {
    log::warning("preferences: the prefs table of {} had another shape; kept it as {} and made a "
                 "new one with the rows that fit",
                 file_.string(), kept);
  }
  return {};
}

int Prefs::get_int(const std::string& key, int default_value) const {
  // A value here is newer than the file's, because its write failed, or there is no open file at
  // all.
  if (auto it = memory_.find(key); it != memory_.end()) return it->second;
  Statement q(db_, "SELECT value FROM prefs WHERE key = ?1");
  if (!q) return default_value;
  sqlite3_bind_text(q.stmt, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(q.stmt) != SQLITE_ROW) return default_value;
  return sqlite3_column_int(q.stmt, 0);
}

void Prefs::set_int(const std::string& key, int value) {
  // Kept here first and erased once the file has it, so a failed write still reads back as the new
  // value.
  memory_[key] = value;
  if (!db_) return;
  auto store = [this](const std::string& k, int v) {
    Statement q(db_, "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    if (!q) return false;
    // SQLITE_TRANSIENT makes SQLite take its own copy of the key.
    sqlite3_bind_text(q.stmt, 1, k.c_str(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(q.stmt, 2, v);
    return sqlite3_step(q.stmt) == SQLITE_DONE;
  };
  if (!store(key, value)) {
    if (!write_failed_) {
      log::error("preferences: cannot store {} in {}: {}; this run keeps its preferences in memory "
                 "until a write succeeds",
                 key, file_.string(), sqlite3_errmsg(db_));
    }
    write_failed_ = true;
    return;
  }
  memory_.erase(key);
  if (memory_.empty()) return;
  // The file takes writes again: what waited in memory goes there too, in one transaction.
  bool stored = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  // With a and b waiting, a successful write of c brings both along. The loop stops at the first
  // failure.
  for (auto it = memory_.begin(); stored && it != memory_.end(); ++it) {
    stored = store(it->first, it->second);
  }
  if (stored && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
    memory_.clear();
  } else {
    // memory_ is left whole, so the next write that succeeds tries all of it again.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  if (write_failed_ && memory_.empty()) {
    write_failed_ = false;
    log::info("preferences: {} takes writes again", file_.string());
  }
}

bool Prefs::has_key(const std::string& key) const {
  // A key whose first write failed exists nowhere but here.
  if (memory_.count(key)) return true;
  Statement q(db_, "SELECT 1 FROM prefs WHERE key = ?1");
  if (!q) return false;
  sqlite3_bind_text(q.stmt, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  return sqlite3_step(q.stmt) == SQLITE_ROW;
}

std::map<std::string, int> Prefs::all() const {
  std::map<std::string, int> out;
  Statement q(db_, "SELECT key, value FROM prefs ORDER BY key");
  while (q && sqlite3_step(q.stmt) == SQLITE_ROW) {
    out[reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, 0))] =
        sqlite3_column_int(q.stmt, 1);
  }
  // Laid over the file's rows last, so that waiting values win, as in get_int.
  for (const auto& [key, value] : memory_) out[key] = value;
  return out;
}

} // namespace zc
