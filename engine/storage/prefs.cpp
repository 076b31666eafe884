/*
 * Keeps integer preferences usable whether or not their database can be written. The constructor
 * takes the folder's lock and opens the file for writing, or settles for a read-only look when
 * another instance holds that lock. A write goes into pending_ first and leaves it once a
 * transaction has committed, so reads ask pending_ before the file. Values salvaged from a file
 * that would not open sit in fallback_, which is emptied when a database opens. The frame hook and
 * the destructor both go through retry(), which works out what stands in the way and tries that
 * step again.
 */
#include "engine/storage/prefs.hpp"

#include "engine/core/log.hpp"

#include <sqlite3.h>

#include <tuple>
#include <vector>

namespace zc {
namespace {

// check_table() compares against this shape column by column, so a change here needs the same
// change in its list, or each start would set the new table aside again.
constexpr const char* kCreateTable =
    "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)";
// The data folder's: whoever holds it owns the folder.
constexpr const char* kLockFile = "instance.lock";

} // namespace

// lock_ is built from file_, which works because the header declares file_ before it.
Prefs::Prefs(std::filesystem::path file)
    : file_(std::move(file)), lock_(file_.parent_path() / kLockFile) {
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  // A lock file that cannot even be made (a read-only or missing folder) leaves nobody to defer
  // to: the file's own state decides, as it would without the lock.
  if (lock_.try_lock() || !lock_.error().empty()) {
    take_file();
    return;
  }
  shared_ = true;
  const pid_t holder = lock_.holder();
  log::warning("preferences: another instance{} owns the data folder {}; this run keeps its "
               "choices in memory and stores them once that one has ended",
               holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string(),
               file_.parent_path().string());
  look_at_the_owners_file();
}

// retry() may still take the folder over here, if its owner has ended since the last try.
Prefs::~Prefs() {
  if (pending_.empty() || retry()) return;
  log::error("preferences: {} of this run's values could not be stored in {} ({})", pending_.size(),
             file_.string(), waiting_because_);
}

// As the folder's owner (or with no lock to be had): what the file holds, or why it cannot be used.
void Prefs::take_file() {
  // False on each later try, which keeps the salvage and the error message below from repeating
  // every second.
  const bool first = !tried_file_;
  tried_file_ = true;
  std::error_code ec;
  const bool present = std::filesystem::exists(file_, ec);
  // SQLite accepts a file of zero bytes as a new database, so it counts here as no database: a
  // -wal beside it cannot be its own.
  const bool empty = present && std::filesystem::is_regular_file(file_, ec) &&
                     std::filesystem::file_size(file_, ec) == 0;
  // Only the first look: after a try of this run's own, what lies beside the file is its own.
  if (first && (!present || empty)) {
    for (const auto& [side, aside] : sqlite::move_orphaned_side_files_aside(file_)) {
      log::warning("preferences: {} had no database of its own; moved it to {}", side.string(),
                   aside.string());
    }
    log::info("preferences: {} {}; starting afresh", file_.string(),
              empty ? "is empty" : "does not exist yet");
  }
  // Side files have to be out of the way by now, since opening the database could replay them into
  // it.
  Problem problem = open_and_check();
  if (problem.fault == Fault::corrupt) {
    log::error("preferences: {}", problem.text);
    // The connection may be open still when check_table() was what found the damage; it goes
    // before the file is renamed under it.
    db_.close();
    move_aside();
    // If the move failed, this meets the same damaged file and ends in the branch below, with the
    // file left where it is.
    problem = open_and_check();
  }
  if (problem.fault != Fault::none) {
    db_.close();
    // Renewed on each try, so the destructor's message gives the latest reason and not the first.
    waiting_because_ = problem.text;
    if (first) {
      read_what_the_file_gives();
      log::error("preferences: {}; left the file as it is, this run keeps its preferences in "
                 "memory ({} read from the file)",
                 problem.text, fallback_.size());
    }
    return;
  }
  writable_ = true;
  // get_int() asks fallback_ before the database, so old values left here would hide the rows of
  // the file that is now open.
  fallback_.clear();
  if (!first && !pending_.empty()) write_failed_ = true; // so that the recovery is said
  if (!pending_.empty()) store_pending(pending_.begin()->first);
}

// The owner's file as it changes, read-only; a look that does not open yet reads what the file
// gave at this start.
void Prefs::look_at_the_owners_file() {
  // With no check and no change of journal mode, the look leaves the file's settings to its owner.
  auto opened = sqlite::open(
      file_,
      {.flags = SQLITE_OPEN_READONLY, .busy_timeout_ms = 1000, .check_and_make_durable = false});
  if (!opened.failure) {
    db_ = std::move(opened.db);
    fallback_.clear();
  } else if (fallback_.empty()) {
    // Read once only: later looks that fail keep what the first one gave.
    read_what_the_file_gives();
  }
  waiting_because_ = "another instance owns the data folder";
}

// Handles one obstacle at a time: a folder owned by another, then a file that did not open, then a
// write that failed. take_file() stores what waits by itself, so a single call can go from a
// shared folder to an empty pending_.
bool Prefs::retry() {
  if (shared_ && lock_.try_lock()) {
    shared_ = false;
    // The read-only connection has to go: take_file() opens a writable one, and may rename the
    // file.
    db_.close();
    log::info("preferences: the other instance has left {}; this run stores its choices there "
              "from now on",
              file_.parent_path().string());
    take_file();
  } else if (shared_) {
    if (!db_) look_at_the_owners_file();
  } else if (!writable_) {
    take_file();
  } else if (!pending_.empty()) {
    store_pending(pending_.begin()->first);
  }
  return pending_.empty();
}

void Prefs::on_frame_end(Runtime&) {
  if (pending_.empty()) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < next_try_) return;
  // Set before the try, so that a failing one also waits its full interval. next_try_ begins at
  // the clock's epoch, so the first value that waits is tried at the next frame end.
  next_try_ = now + kRetryInterval;
  retry();
}

void Prefs::move_aside() {
  const auto aside = sqlite::move_aside(file_);
  if (!aside) {
    log::error("preferences: {} is corrupt and could not be moved aside: {}", file_.string(),
               aside.error());
    return;
  }
  moved_aside_ = *aside;
  log::error("preferences: {} was corrupt; moved it to {} and started afresh", file_.string(),
             aside->string());
}

// Without a WAL or a -shm of its own, so it works in a folder that takes no writes.
void Prefs::read_what_the_file_gives() {
  const sqlite::Database ro = sqlite::open_immutable(file_);
  // The statement is declared after the connection and so is finalized before it closes. When the
  // file did not open, the statement is empty and the loop does not run.
  sqlite::Statement q(ro, "SELECT key, value FROM prefs WHERE typeof(key) = 'text'");
  while (q && sqlite3_step(q.get()) == SQLITE_ROW) {
    fallback_[q.column_text(0)] = sqlite3_column_int(q.get(), 1);
  }
}

Prefs::Problem Prefs::open_and_check() {
  auto opened = sqlite::open(file_, {.flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                     .busy_timeout_ms = 1000,
                                     .check_and_make_durable = true,
                                     .must_be_writable = true});
  // db_ is replaced only on success; a failure of check_table() leaves it open, and take_file()
  // closes it.
  if (opened.failure) return problem_of(*opened.failure);
  db_ = std::move(opened.db);
  return check_table();
}

Prefs::Problem Prefs::problem_of(const sqlite::Failure& failure) const {
  using Stage = sqlite::Failure::Stage;
  const std::string file = file_.string();
  std::string text;
  switch (failure.stage) {
  case Stage::open:
    text = "cannot open " + file + ": " + failure.message;
    break;
  case Stage::read_only:
    text = "cannot write " + file + ": " + failure.message;
    break;
  case Stage::check:
    text = "cannot check " + file + ": " + failure.message;
    break;
  case Stage::integrity:
    text = file + " failed its integrity check: " + failure.message;
    break;
  case Stage::set_up:
    text = "cannot set up " + file + ": " + failure.message;
    break;
  }
  // The code decides, not the stage: quick_check stopped by SQLITE_NOTADB is corrupt and the file
  // is moved aside, while the same stage stopped by SQLITE_BUSY is unusable and the file stays.
  return {failure.corrupt() ? Fault::corrupt : Fault::unusable, std::move(text)};
}

// Creates the table, or mends one of another shape (left by another program or an older build):
// it is kept under another name and its rows that fit are copied into a new one.
Prefs::Problem Prefs::check_table() {
  using Column = std::tuple<std::string, std::string, int, int>; // name, type, not null, key
  std::vector<Column> columns;
  {
    // table_info gives no rows for a table that does not exist, which is how a new file is told
    // from one with another shape. The block finalizes the statement before the table is altered.
    sqlite::Statement info(db_, "PRAGMA table_info(prefs)");
    while (info && sqlite3_step(info.get()) == SQLITE_ROW) {
      columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1)),
                           reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 2)),
                           sqlite3_column_int(info.get(), 3), sqlite3_column_int(info.get(), 5));
    }
  }
  const std::vector<Column> ours = {{"key", "TEXT", 1, 1}, {"value", "INTEGER", 1, 0}};
  // The match is exact, order included: a key column declared without NOT NULL reads as {"key",
  // "TEXT", 0, 1}, differs in the third field and is rebuilt.
  if (columns == ours) return {};
  std::string sql;
  const std::string kept = "prefs_old_" + sqlite::stamp();
  if (columns.empty()) {
    sql = kCreateTable;
  } else {
    bool key = false;
    bool value = false;
    for (const auto& c : columns) {
      key = key || std::get<0>(c) == "key";
      value = value || std::get<0>(c) == "value";
    }
    // Rename, creation and copy share one transaction, so a failure midway brings the old table
    // back under its own name.
    sql = "BEGIN IMMEDIATE; ALTER TABLE prefs RENAME TO " + kept + "; " + kCreateTable + "; ";
    if (key && value) {
      // The old table may lack a unique key, so of two rows with one key the later one read
      // replaces the earlier. A value stored as text or as 1.5 is not copied, but stays in the
      // kept table.
      sql += "INSERT OR REPLACE INTO prefs SELECT key, value FROM " + kept +
             " WHERE typeof(key) = 'text' AND typeof(value) = 'integer'; ";
    }
    sql += "COMMIT";
  }
  // Called directly because Database::exec() gives only a message, and the result code is needed
  // to tell corruption from the rest.
  if (const int done = sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr);
      done != SQLITE_OK) {
    // The message is taken before ROLLBACK, which would replace it with its own outcome.
    Problem p{sqlite::is_corruption(done) ? Fault::corrupt : Fault::unusable,
              "cannot make the prefs table of " + file_.string() + ": " + db_.message()};
    (void)db_.exec("ROLLBACK");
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
  if (auto it = pending_.find(key); it != pending_.end()) return it->second;
  if (auto it = fallback_.find(key); it != fallback_.end()) return it->second;
  sqlite::Statement q(db_, "SELECT value FROM prefs WHERE key = ?1");
  if (!q) return default_value;
  q.bind_text(1, key);
  if (sqlite3_step(q.get()) != SQLITE_ROW) return default_value;
  return sqlite3_column_int(q.get(), 0);
}

void Prefs::set_int(const std::string& key, int value) {
  // Recorded before any attempt to store, so a failed write still reads back. Setting one key to 3
  // and then 5 while nothing can be stored leaves a single entry, 5.
  pending_[key] = value;
  if (writable_) store_pending(key);
}

// Everything that waits, in one transaction; `key` names the write in the log.
bool Prefs::store_pending(const std::string& key) {
  // write_transaction() may run this body twice, so it only reads pending_; clearing entries here
  // would lose them on a rollback.
  const Status stored = sqlite::write_transaction(db_, [this] {
    sqlite::Statement q(db_, "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
                             "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    if (!q) return false;
    for (const auto& [k, v] : pending_) {
      q.bind_text(1, k);
      sqlite3_bind_int(q.get(), 2, v);
      if (sqlite3_step(q.get()) != SQLITE_DONE) return false;
      // A stepped statement takes new bindings only after a reset.
      sqlite3_reset(q.get());
    }
    return true;
  });
  if (!stored) {
    if (!write_failed_) {
      log::error("preferences: cannot store {} in {}: {}; this run keeps its preferences in memory "
                 "until a write succeeds",
                 key, file_.string(), stored.error());
    }
    write_failed_ = true;
    waiting_because_ = stored.error();
    return false;
  }
  // Callers may pass a key that lives inside pending_, so `key` must not be used from here on.
  pending_.clear();
  if (write_failed_) {
    write_failed_ = false;
    log::info("preferences: {} takes writes again", file_.string());
  }
  return true;
}

// Asks the same places in the same order as get_int(), so that the two agree on which keys exist.
bool Prefs::has_key(const std::string& key) const {
  if (pending_.count(key) || fallback_.count(key)) return true;
  sqlite::Statement q(db_, "SELECT 1 FROM prefs WHERE key = ?1");
  if (!q) return false;
  q.bind_text(1, key);
  return sqlite3_step(q.get()) == SQLITE_ROW;
}

std::map<std::string, int> Prefs::all() const {
  // Later layers overwrite earlier ones, and pending_ comes last because its values win over the
  // file.
  std::map<std::string, int> out = fallback_;
  sqlite::Statement q(db_, "SELECT key, value FROM prefs ORDER BY key");
  while (q && sqlite3_step(q.get()) == SQLITE_ROW) {
    out[q.column_text(0)] = sqlite3_column_int(q.get(), 1);
  }
  for (const auto& [key, value] : pending_) out[key] = value;
  return out;
}

} // namespace zc
