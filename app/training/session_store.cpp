#include "app/training/session_store.hpp"

#include "engine/core/log.hpp"

#include <sqlite3.h>

#include <algorithm>

namespace zc::app {
namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS sessions (id INTEGER PRIMARY KEY, start_ms INTEGER NOT NULL, "
    "end_ms INTEGER NOT NULL, clicks INTEGER NOT NULL, sound TEXT NOT NULL)";

} // namespace

SessionStore::SessionStore(std::filesystem::path file) : file_(std::move(file)) {
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  if (!open()) {
    log::error("sessions: this run keeps its sessions in memory ({} read from {})",
               sessions_.size(), file_.string());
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
    load();
    db_.close();
    return false;
  }
  db_ = std::move(opened.db);
  if (Status made = db_.exec(kCreateTable); !made) {
    log::error("sessions: cannot make the table of {}: {}", file_.string(), made.error());
    db_.close();
    return false;
  }
  return true;
}

void SessionStore::load() {
  sessions_.clear();
  sqlite::Statement q(db_, "SELECT id, start_ms, end_ms, clicks, sound FROM sessions ORDER BY id");
  while (q && sqlite3_step(q.get()) == SQLITE_ROW) {
    sessions_.push_back({sqlite3_column_int64(q.get(), 0), sqlite3_column_int64(q.get(), 1),
                         sqlite3_column_int64(q.get(), 2), sqlite3_column_int(q.get(), 3),
                         q.column_text(4)});
  }
}

void SessionStore::write_failed(const char* what) {
  if (!write_failed_) {
    log::error("sessions: cannot {} in {}: {}; this run keeps its sessions in memory", what,
               file_.string(), db_.message());
  }
  write_failed_ = true;
}

std::int64_t SessionStore::begin(std::int64_t start_ms, const std::string& sound) {
  std::int64_t id = sessions_.empty() ? 1 : sessions_.back().id + 1;
  if (db_ && !write_failed_) {
    sqlite::Statement q(db_, "INSERT INTO sessions (start_ms, end_ms, clicks, sound) "
                             "VALUES (?1, ?1, 0, ?2)");
    if (q) {
      sqlite3_bind_int64(q.get(), 1, start_ms);
      q.bind_text(2, sound);
    }
    if (q && sqlite3_step(q.get()) == SQLITE_DONE) {
      id = sqlite3_last_insert_rowid(db_.get());
    } else {
      write_failed("store a new session");
    }
  }
  sessions_.push_back({id, start_ms, start_ms, 0, sound});
  return id;
}

void SessionStore::update(std::int64_t id, std::int64_t end_ms, int clicks) {
  auto it = std::find_if(sessions_.rbegin(), sessions_.rend(),
                         [id](const StoredSession& s) { return s.id == id; });
  if (it == sessions_.rend()) return;
  it->end_ms = end_ms;
  it->clicks = clicks;
  if (!db_ || write_failed_) return;
  sqlite::Statement q(db_, "UPDATE sessions SET end_ms = ?1, clicks = ?2 WHERE id = ?3");
  if (q) {
    sqlite3_bind_int64(q.get(), 1, end_ms);
    sqlite3_bind_int(q.get(), 2, clicks);
    sqlite3_bind_int64(q.get(), 3, id);
  }
  if (!q || sqlite3_step(q.get()) != SQLITE_DONE) write_failed("store a session's clicks");
}

} // namespace zc::app
