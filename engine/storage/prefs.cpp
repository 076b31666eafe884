#include "engine/storage/prefs.hpp"

#include "engine/core/log.hpp"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>

namespace zc {
namespace {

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

Status exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return {};
  Error error{message ? message : "unknown error"};
  sqlite3_free(message);
  return error;
}

} // namespace

Prefs::Prefs(std::filesystem::path file) : file_(std::move(file)) {
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  const Status opened = open_and_check();
  if (opened) return;
  log::error("preferences: {}", opened.error());
  close();
  const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  std::filesystem::path aside = file_;
  aside += ".broken-" + std::to_string(stamp);
  std::filesystem::rename(file_, aside, ec);
  if (ec) {
    log::error("preferences: {} is unusable and could not be moved aside: {}", file_.string(),
               ec.message());
  } else {
    moved_aside_ = aside;
    log::error("preferences: {} was unusable; moved it to {} and started afresh", file_.string(),
               aside.string());
  }
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    std::filesystem::path side = file_;
    side += suffix;
    std::filesystem::path side_aside = aside;
    side_aside += suffix;
    if (std::filesystem::exists(side, ec)) std::filesystem::rename(side, side_aside, ec);
  }
  if (const Status fresh = open_and_check(); !fresh) {
    log::error("preferences: {}", fresh.error());
    close();
    log::error("preferences: cannot create {}; preferences will not be kept", file_.string());
  }
}

Prefs::~Prefs() { close(); }

void Prefs::close() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

Status Prefs::open_and_check() {
  if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    return Error{"cannot open " + file_.string() + ": " +
                 (db_ ? sqlite3_errmsg(db_) : "out of memory")};
  }
  sqlite3_busy_timeout(db_, 1000);
  {
    Statement check(db_, "PRAGMA quick_check");
    if (!check || sqlite3_step(check.stmt) != SQLITE_ROW ||
        std::string(reinterpret_cast<const char*>(sqlite3_column_text(check.stmt, 0))) != "ok") {
      return Error{file_.string() + " failed its integrity check"};
    }
  }
  for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                          "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, "
                          "value INTEGER NOT NULL)"}) {
    if (Status done = exec(db_, sql); !done) return done;
  }
  return {};
}

int Prefs::get_int(const std::string& key, int default_value) const {
  Statement q(db_, "SELECT value FROM prefs WHERE key = ?1");
  if (!q) return default_value;
  sqlite3_bind_text(q.stmt, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(q.stmt) != SQLITE_ROW) return default_value;
  return sqlite3_column_int(q.stmt, 0);
}

void Prefs::set_int(const std::string& key, int value) {
  Statement q(db_, "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
                   "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  if (!q) {
    log::error("preferences: cannot store {}", key);
    return;
  }
  sqlite3_bind_text(q.stmt, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(q.stmt, 2, value);
  if (sqlite3_step(q.stmt) != SQLITE_DONE) {
    log::error("preferences: cannot store {}: {}", key, sqlite3_errmsg(db_));
  }
}

bool Prefs::has_key(const std::string& key) const {
  Statement q(db_, "SELECT 1 FROM prefs WHERE key = ?1");
  if (!q) return false;
  sqlite3_bind_text(q.stmt, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  return sqlite3_step(q.stmt) == SQLITE_ROW;
}

std::map<std::string, int> Prefs::all() const {
  std::map<std::string, int> out;
  Statement q(db_, "SELECT key, value FROM prefs ORDER BY key");
  if (!q) return out;
  while (sqlite3_step(q.stmt) == SQLITE_ROW) {
    out[reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, 0))] =
        sqlite3_column_int(q.stmt, 1);
  }
  return out;
}

} // namespace zc
