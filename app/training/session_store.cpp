/*
 * Holds sessions and dogs twice, in vectors and in an SQLite file. The constructor opens the file,
 * brings its tables up to date and loads the vectors. From then on a change goes to the vectors
 * and, while writable() holds, to the file as well. The first failed write ends writing for the
 * rest of the run, after which the vectors alone are current; started_since therefore picks its
 * source by writable().
 */
#include "app/training/session_store.hpp"

#include "engine/core/log.hpp"
#include "engine/ui/utf8.hpp"

#include <sqlite3.h>

#include <algorithm>

namespace zc::app {
namespace {

// The first form of the file; migrate() brings it up to kSchemaVersion.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS sessions (id INTEGER PRIMARY KEY, start_ms INTEGER NOT NULL, "
    "end_ms INTEGER NOT NULL, clicks INTEGER NOT NULL, sound TEXT NOT NULL)";
// 1: dogs, each session's dog (NULL for none), and the index the training log reads by.
constexpr int kSchemaVersion = 1;

// SQLite gives 0 for a file whose version was never set, which is the form before dogs; a failed
// read counts as 0 too.
int schema_version(const sqlite::Database& db) {
  sqlite::Statement q(db, "PRAGMA user_version");
  return q && sqlite3_step(q.get()) == SQLITE_ROW ? sqlite3_column_int(q.get(), 0) : 0;
}

// The column order must match the SELECTs in load() and started_since(). Column 5 is read only if
// the query asked for it; a NULL there comes back from SQLite as 0, which is also the value for no
// dog.
StoredSession read_session(const sqlite::Statement& q, bool with_dog) {
  return {sqlite3_column_int64(q.get(), 0),
          sqlite3_column_int64(q.get(), 1),
          sqlite3_column_int64(q.get(), 2),
          sqlite3_column_int(q.get(), 3),
          q.column_text(4),
          with_dog ? sqlite3_column_int64(q.get(), 5) : 0};
}

} // namespace

SessionStore::SessionStore(std::filesystem::path file) : file_(std::move(file)) {
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  if (!open()) {
    log::error("sessions: this run keeps its sessions in memory ({} read from {})",
               sessions_.size(), file_.string());
    // open() has closed the database by now, and whatever it could read is already in the vectors;
    // load() would clear them and find nothing to put back.
    return;
  }
  load();
}

bool SessionStore::open() {
  auto opened = sqlite::open(file_, {.flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                     .busy_timeout_ms = 1000,
                                     .check_and_make_durable = true,
                                     .must_be_writable = true});
  if (opened.failure && opened.failure->corrupt()) {
    // Opening is tried again only if the corrupt file could be moved. Otherwise the first failure
    // stands and the read-only path below takes over.
    const auto aside = sqlite::move_aside(file_);
    if (aside) {
      log::error("sessions: {} was corrupt ({}); moved it to {} and started afresh", file_.string(),
                 opened.failure->message, aside->string());
      opened = sqlite::open(file_, {.flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                    .busy_timeout_ms = 1000,
                                    .check_and_make_durable = true,
                                    .must_be_writable = true});
    }
  }
  if (opened.failure) {
    log::error("sessions: cannot use {}: {}", file_.string(), opened.failure->message);
    // What the file still holds is shown, never written.
    db_ = sqlite::open_immutable(file_);
    // Must run before the close. With db_ closed, writable() is false and every later change stays
    // in memory.
    load();
    db_.close();
    return false;
  }
  db_ = std::move(opened.db);
  // A new file also gets the first form and then goes through migrate(), so new and old files
  // reach the current form by the same steps.
  if (Status made = db_.exec(kCreateTable); !made) {
    log::error("sessions: cannot make the table of {}: {}", file_.string(), made.error());
    db_.close();
    return false;
  }
  return migrate();
}

bool SessionStore::migrate() {
  const int version = schema_version(db_);
  if (version >= kSchemaVersion) return true;
  // The version has to change together with the column: ADD COLUMN fails if the column is already
  // there, so a file left with the column but version 0 could not be migrated on the next run. The
  // && chain stops at the first step that fails.
  const Status migrated = sqlite::write_transaction(db_, [&] {
    return db_.exec("ALTER TABLE sessions ADD COLUMN dog INTEGER") &&
           db_.exec(
               "CREATE TABLE IF NOT EXISTS dogs (id INTEGER PRIMARY KEY, name TEXT NOT NULL)") &&
           db_.exec("CREATE INDEX IF NOT EXISTS sessions_by_start ON sessions (start_ms)") &&
           db_.exec("PRAGMA user_version = 1");
  });
  if (!migrated) {
    log::error("sessions: cannot bring {} up to date: {}", file_.string(), migrated.error());
    // The file still has its first form, so load() reads its sessions without dogs.
    db_ = sqlite::open_immutable(file_);
    load();
    db_.close();
    return false;
  }
  return true;
}

void SessionStore::load() {
  sessions_.clear();
  dogs_.clear();
  // A file shown read-only may be of the first form.
  const bool with_dogs = schema_version(db_) >= kSchemaVersion;
  // Naming the dog column in a file that lacks it would make the statement fail and yield no
  // sessions. The order by id matters to begin(), which takes the last entry's id plus one when it
  // cannot ask SQLite.
  sqlite::Statement q(db_, with_dogs ? "SELECT id, start_ms, end_ms, clicks, sound, dog FROM "
                                       "sessions ORDER BY id"
                                     : "SELECT id, start_ms, end_ms, clicks, sound FROM sessions "
                                       "ORDER BY id");
  while (q && sqlite3_step(q.get()) == SQLITE_ROW) sessions_.push_back(read_session(q, with_dogs));
  if (!with_dogs) return;
  sqlite::Statement d(db_, "SELECT id, name FROM dogs ORDER BY id");
  while (d && sqlite3_step(d.get()) == SQLITE_ROW) {
    dogs_.push_back({sqlite3_column_int64(d.get(), 0), d.column_text(1)});
  }
}

std::vector<StoredSession> SessionStore::started_since(std::int64_t from_ms) const {
  std::vector<StoredSession> found;
  if (!writable()) {
    for (const StoredSession& s : sessions_) {
      if (s.start_ms >= from_ms) found.push_back(s);
    }
    // The vector is in id order, which need not be start order if the system clock was set back
    // between runs. A stable sort leaves equal starts in id order, as the query below does.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.start_ms < b.start_ms; });
    return found;
  }
  sqlite::Statement q(db_, "SELECT id, start_ms, end_ms, clicks, sound, dog FROM sessions "
                           "WHERE start_ms >= ?1 ORDER BY start_ms, id");
  if (q) sqlite3_bind_int64(q.get(), 1, from_ms);
  while (q && sqlite3_step(q.get()) == SQLITE_ROW) found.push_back(read_session(q, true));
  return found;
}

// Trims before cutting, so outer spaces do not use up the length. Inner tabs and line breaks are
// dropped, not replaced: "Re", a tab and "x" become "Rex". A name of blanks alone gives an empty
// string, which callers refuse.
std::string SessionStore::clean_name(const std::string& name) {
  const auto first = name.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = name.find_last_not_of(" \t\r\n");
  std::string trimmed = name.substr(first, last - first + 1);
  std::erase_if(trimmed, [](char c) { return c == '\n' || c == '\r' || c == '\t'; });
  return std::string(utf8::truncate(trimmed, kMaxNameLength));
}

// The pointer leads into dogs_, so adding or deleting a dog may invalidate it.
const Dog* SessionStore::dog(std::int64_t id) const {
  const auto it =
      std::find_if(dogs_.begin(), dogs_.end(), [id](const Dog& d) { return d.id == id; });
  return it == dogs_.end() ? nullptr : &*it;
}

std::int64_t SessionStore::add_dog(const std::string& name) {
  std::string clean = clean_name(name);
  if (clean.empty()) return 0;
  // Stands only if the file gives no id; dogs_ is in id order, so after 1, 2 and 5 it is 6.
  std::int64_t id = dogs_.empty() ? 1 : dogs_.back().id + 1;
  if (writable()) {
    sqlite::Statement q(db_, "INSERT INTO dogs (name) VALUES (?1)");
    if (q) q.bind_text(1, clean);
    if (q && sqlite3_step(q.get()) == SQLITE_DONE) {
      // The row's own id replaces the guess, since rename_dog and delete_dog find the row by it.
      id = sqlite3_last_insert_rowid(db_.get());
    } else {
      write_failed("store a new dog");
    }
  }
  dogs_.push_back({id, std::move(clean)});
  return id;
}

bool SessionStore::rename_dog(std::int64_t id, const std::string& name) {
  std::string clean = clean_name(name);
  auto it = std::find_if(dogs_.begin(), dogs_.end(), [id](const Dog& d) { return d.id == id; });
  if (clean.empty() || it == dogs_.end()) return false;
  // Memory changes first, so the new name holds for this run and the result is true even if the
  // write fails.
  it->name = clean;
  if (!writable()) return true;
  sqlite::Statement q(db_, "UPDATE dogs SET name = ?1 WHERE id = ?2");
  if (q) {
    q.bind_text(1, clean);
    sqlite3_bind_int64(q.get(), 2, id);
  }
  if (!q || sqlite3_step(q.get()) != SQLITE_DONE) write_failed("rename a dog");
  return true;
}

void SessionStore::delete_dog(std::int64_t id) {
  std::erase_if(dogs_, [id](const Dog& d) { return d.id == id; });
  // Without AUTOINCREMENT, SQLite may give a deleted highest id to the next dog, which would then
  // inherit any session still carrying it.
  for (StoredSession& s : sessions_) {
    if (s.dog == id) s.dog = 0;
  }
  if (!writable()) return;
  // Both statements share one transaction, so the file does not keep sessions that point to a
  // removed dog.
  const Status deleted = sqlite::write_transaction(db_, [&] {
    sqlite::Statement sessions(db_, "UPDATE sessions SET dog = NULL WHERE dog = ?1");
    sqlite::Statement dogs(db_, "DELETE FROM dogs WHERE id = ?1");
    if (!sessions || !dogs) return false;
    sqlite3_bind_int64(sessions.get(), 1, id);
    sqlite3_bind_int64(dogs.get(), 1, id);
    return sqlite3_step(sessions.get()) == SQLITE_DONE && sqlite3_step(dogs.get()) == SQLITE_DONE;
  });
  if (!deleted) write_failed("delete a dog");
}

void SessionStore::write_failed(const char* what) {
  // Logged once; the flag is not cleared again, so no further writes are tried.
  if (!write_failed_) {
    log::error("sessions: cannot {} in {}: {}; this run keeps its sessions in memory", what,
               file_.string(), db_.message());
  }
  write_failed_ = true;
}

std::int64_t SessionStore::begin(std::int64_t start_ms, const std::string& sound,
                                 std::int64_t dog) {
  std::int64_t id = sessions_.empty() ? 1 : sessions_.back().id + 1;
  if (writable()) {
    sqlite::Statement q(db_, "INSERT INTO sessions (start_ms, end_ms, clicks, sound, dog) "
                             "VALUES (?1, ?1, 0, ?2, ?3)");
    if (q) {
      sqlite3_bind_int64(q.get(), 1, start_ms);
      q.bind_text(2, sound);
      // No dog is stored as NULL, the same as delete_dog leaves behind.
      if (dog != 0) {
        sqlite3_bind_int64(q.get(), 3, dog);
      } else {
        sqlite3_bind_null(q.get(), 3);
      }
    }
    if (q && sqlite3_step(q.get()) == SQLITE_DONE) {
      id = sqlite3_last_insert_rowid(db_.get());
    } else {
      write_failed("store a new session");
    }
  }
  // Added even when the insert failed, so update() can still find the session by its id.
  sessions_.push_back({id, start_ms, start_ms, 0, sound, dog});
  return id;
}

void SessionStore::update(std::int64_t id, std::int64_t end_ms, int clicks) {
  // Searched from the back, where the running session is; an unknown id changes nothing.
  auto it = std::find_if(sessions_.rbegin(), sessions_.rend(),
                         [id](const StoredSession& s) { return s.id == id; });
  if (it == sessions_.rend()) return;
  it->end_ms = end_ms;
  it->clicks = clicks;
  if (!writable()) return;
  sqlite::Statement q(db_, "UPDATE sessions SET end_ms = ?1, clicks = ?2 WHERE id = ?3");
  if (q) {
    sqlite3_bind_int64(q.get(), 1, end_ms);
    sqlite3_bind_int(q.get(), 2, clicks);
    sqlite3_bind_int64(q.get(), 3, id);
  }
  if (!q || sqlite3_step(q.get()) != SQLITE_DONE) write_failed("store a session's clicks");
}

} // namespace zc::app
