#include "engine/telemetry/outbox.hpp"

#include "engine/telemetry/detail.hpp"

#include <sqlite3.h>

#include <chrono>

namespace zc::telemetry {
namespace {

constexpr int kBusyTimeoutMs = 5000;

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
  ~Statement() { sqlite3_finalize(stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  explicit operator bool() const { return stmt != nullptr; }
};

Error db_error(sqlite3* db, const char* what) {
  return Error{std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory")};
}

Status exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return {};
  Error error{message ? message : "unknown error"};
  sqlite3_free(message);
  return error;
}

void bind_text(sqlite3_stmt* stmt, int index, const std::string& text) {
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string column_text(sqlite3_stmt* stmt, int index) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, index)))
              : std::string();
}

Result<sqlite3*> open_file(const std::filesystem::path& file, int flags) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    Error error = db_error(db, "cannot open");
    sqlite3_close(db);
    return error;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  return db;
}

// Empty when the file is a usable outbox (made so if it was empty).
Status check_and_prepare(sqlite3* db) {
  {
    Statement check(db, "PRAGMA quick_check");
    if (!check || sqlite3_step(check.stmt) != SQLITE_ROW || column_text(check.stmt, 0) != "ok")
      return Error{"failed its integrity check"};
  }
  if (auto s = exec(db, "PRAGMA journal_mode=WAL"); !s) return s;
  if (auto s = exec(db, "PRAGMA synchronous=FULL"); !s) return s;
  return exec(db, "CREATE TABLE IF NOT EXISTS events (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                  "uuid TEXT NOT NULL, name TEXT NOT NULL, params TEXT NOT NULL, "
                  "timestamp_ms INTEGER NOT NULL)");
}

// Ends a transaction unless committed: a failed append leaves the outbox as it was.
struct Transaction {
  sqlite3* db = nullptr;
  bool done = false;
  ~Transaction() {
    if (!done) (void)exec(db, "ROLLBACK");
  }
  Status commit() {
    done = true;
    return exec(db, "COMMIT");
  }
};

} // namespace

Result<std::unique_ptr<Outbox>> Outbox::create(const std::filesystem::path& file,
                                               const ServiceLog& log) {
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  std::string problem;
  if (auto db = open_file(file, flags)) {
    if (auto ready = check_and_prepare(*db)) {
      return std::unique_ptr<Outbox>(new Outbox(*db));
    } else {
      problem = ready.error();
    }
    sqlite3_close(*db);
  } else {
    problem = db.error();
  }
  // A file that exists but cannot be used is set aside, like a broken preferences file.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return Error{problem};
  const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  std::filesystem::path aside = file;
  aside += ".broken-" + std::to_string(stamp);
  std::filesystem::rename(file, aside, ec);
  if (ec) return Error{problem + "; could not move it aside: " + ec.message()};
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    std::filesystem::path side = file, side_aside = aside;
    side += suffix;
    side_aside += suffix;
    if (std::filesystem::exists(side, ec)) std::filesystem::rename(side, side_aside, ec);
  }
  log.error("telemetry: outbox {} was unusable ({}); moved it to {} and started afresh",
            file.string(), problem, aside.string());
  auto db = open_file(file, flags);
  if (!db) return Error{db.error()};
  if (auto ready = check_and_prepare(*db); !ready) {
    sqlite3_close(*db);
    return Error{ready.error()};
  }
  return std::unique_ptr<Outbox>(new Outbox(*db));
}

Result<std::unique_ptr<Outbox>> Outbox::attach(const std::filesystem::path& file) {
  auto db = open_file(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX);
  if (!db) return Error{db.error()};
  // This connection only removes sent events. A removal lost to a power cut (never to a killed
  // process: WAL commits are atomic) means a resend, which the collector drops by uuid; an fsync
  // per batch would cost more than the upload itself.
  if (auto s = exec(*db, "PRAGMA synchronous=NORMAL"); !s) {
    sqlite3_close(*db);
    return Error{s.error()};
  }
  return std::unique_ptr<Outbox>(new Outbox(*db));
}

Outbox::~Outbox() { sqlite3_close(db_); }

Result<std::size_t> Outbox::append(const std::vector<StoredEvent>& events) {
  if (auto s = exec(db_, "BEGIN IMMEDIATE"); !s) return Error{s.error()};
  Transaction transaction{db_};
  {
    Statement insert(db_, "INSERT INTO events (uuid, name, params, timestamp_ms) "
                          "VALUES (?1, ?2, ?3, ?4)");
    if (!insert) return db_error(db_, "cannot insert");
    for (const StoredEvent& event : events) {
      bind_text(insert.stmt, 1, event.uuid);
      bind_text(insert.stmt, 2, event.name);
      bind_text(insert.stmt, 3, event.params);
      sqlite3_bind_int64(insert.stmt, 4, event.timestamp_ms);
      if (sqlite3_step(insert.stmt) != SQLITE_DONE) return db_error(db_, "cannot insert");
      sqlite3_reset(insert.stmt);
    }
  }
  Statement trim(db_, "DELETE FROM events WHERE id <= (SELECT id FROM events ORDER BY id DESC "
                      "LIMIT 1 OFFSET ?1)");
  if (!trim) return db_error(db_, "cannot trim");
  sqlite3_bind_int64(trim.stmt, 1, static_cast<sqlite3_int64>(kCapacity));
  if (sqlite3_step(trim.stmt) != SQLITE_DONE) return db_error(db_, "cannot trim");
  const auto dropped = static_cast<std::size_t>(sqlite3_changes(db_));
  if (auto s = transaction.commit(); !s) return Error{s.error()};
  return dropped;
}

Result<std::vector<StoredEvent>> Outbox::oldest(std::size_t limit) {
  Statement q(db_, "SELECT id, uuid, name, params, timestamp_ms FROM events ORDER BY id LIMIT ?1");
  if (!q) return db_error(db_, "cannot read");
  sqlite3_bind_int64(q.stmt, 1, static_cast<sqlite3_int64>(limit));
  std::vector<StoredEvent> out;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(q.stmt)) == SQLITE_ROW) {
    out.push_back({sqlite3_column_int64(q.stmt, 0), column_text(q.stmt, 1), column_text(q.stmt, 2),
                   column_text(q.stmt, 3), sqlite3_column_int64(q.stmt, 4)});
  }
  if (step != SQLITE_DONE) return db_error(db_, "cannot read");
  return out;
}

Status Outbox::remove(std::int64_t first, std::int64_t last) {
  Statement q(db_, "DELETE FROM events WHERE id BETWEEN ?1 AND ?2");
  if (!q) return db_error(db_, "cannot remove");
  sqlite3_bind_int64(q.stmt, 1, first);
  sqlite3_bind_int64(q.stmt, 2, last);
  if (sqlite3_step(q.stmt) != SQLITE_DONE) return db_error(db_, "cannot remove");
  return {};
}

Result<std::size_t> Outbox::count() {
  Statement q(db_, "SELECT count(*) FROM events");
  if (!q || sqlite3_step(q.stmt) != SQLITE_ROW) return db_error(db_, "cannot count");
  return static_cast<std::size_t>(sqlite3_column_int64(q.stmt, 0));
}

} // namespace zc::telemetry
