#include "engine/telemetry/outbox.hpp"

#include "engine/telemetry/detail.hpp"

#include <sqlite3.h>

namespace zc::telemetry {
namespace {

constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS events (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "uuid TEXT NOT NULL, name TEXT NOT NULL, params TEXT NOT NULL, timestamp_ms INTEGER NOT NULL)";

Error db_error(const sqlite::Database& db, const char* what) {
  return Error{std::string(what) + ": " + db.message()};
}

// The outbox's words for a file that did not open.
std::string describe(const sqlite::Failure& failure) {
  using Stage = sqlite::Failure::Stage;
  if (failure.stage == Stage::open) return "cannot open: " + failure.message;
  if (failure.stage == Stage::check || failure.stage == Stage::integrity)
    return "failed its integrity check";
  return failure.message;
}

// A usable outbox (made so if it was empty), or why the file is none.
Result<sqlite::Database> open_outbox(const std::filesystem::path& file) {
  auto opened = sqlite::open(
      file, {.flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
             .busy_timeout_ms = kBusyTimeoutMs});
  if (opened.failure) return Error{describe(*opened.failure)};
  if (auto s = opened.db.exec(kCreateTable); !s) return Error{s.error()};
  return std::move(opened.db);
}

// Ends a transaction unless committed: a failed append leaves the outbox as it was.
struct Transaction {
  const sqlite::Database& db;
  bool done = false;
  ~Transaction() {
    if (!done) (void)db.exec("ROLLBACK");
  }
  Status commit() {
    done = true;
    return db.exec("COMMIT");
  }
};

} // namespace

Result<std::unique_ptr<Outbox>> Outbox::create(const std::filesystem::path& file,
                                               const ServiceLog& log) {
  auto db = open_outbox(file);
  if (db) return std::unique_ptr<Outbox>(new Outbox(std::move(db).value()));
  const std::string problem = db.error();
  // A file that exists but cannot be used is set aside, like a broken preferences file.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return Error{problem};
  const auto aside = sqlite::move_aside(file);
  if (!aside) return Error{problem + "; could not move it aside: " + aside.error()};
  log.error("telemetry: outbox {} was unusable ({}); moved it to {} and started afresh",
            file.string(), problem, aside->string());
  auto fresh = open_outbox(file);
  if (!fresh) return Error{fresh.error()};
  return std::unique_ptr<Outbox>(new Outbox(std::move(fresh).value()));
}

Result<std::unique_ptr<Outbox>> Outbox::attach(const std::filesystem::path& file) {
  auto opened = sqlite::open(file, {.flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                                    .busy_timeout_ms = kBusyTimeoutMs,
                                    .check_and_make_durable = false});
  if (opened.failure) return Error{describe(*opened.failure)};
  // This connection only removes sent events. A removal lost to a power cut (never to a killed
  // process: WAL commits are atomic) means a resend, which the collector drops by uuid; an fsync
  // per batch would cost more than the upload itself.
  if (auto s = opened.db.exec("PRAGMA synchronous=NORMAL"); !s) return Error{s.error()};
  return std::unique_ptr<Outbox>(new Outbox(std::move(opened.db)));
}

Outbox::~Outbox() = default;

Result<std::size_t> Outbox::append(const std::vector<StoredEvent>& events) {
  if (auto s = db_.exec("BEGIN IMMEDIATE"); !s) return Error{s.error()};
  Transaction transaction{db_};
  {
    sqlite::Statement insert(db_, "INSERT INTO events (uuid, name, params, timestamp_ms) "
                                  "VALUES (?1, ?2, ?3, ?4)");
    if (!insert) return db_error(db_, "cannot insert");
    for (const StoredEvent& event : events) {
      insert.bind_text(1, event.uuid);
      insert.bind_text(2, event.name);
      insert.bind_text(3, event.params);
      sqlite3_bind_int64(insert.get(), 4, event.timestamp_ms);
      if (sqlite3_step(insert.get()) != SQLITE_DONE) return db_error(db_, "cannot insert");
      sqlite3_reset(insert.get());
    }
  }
  sqlite::Statement trim(db_,
                         "DELETE FROM events WHERE id <= (SELECT id FROM events ORDER BY id DESC "
                         "LIMIT 1 OFFSET ?1)");
  if (!trim) return db_error(db_, "cannot trim");
  sqlite3_bind_int64(trim.get(), 1, static_cast<sqlite3_int64>(kCapacity));
  if (sqlite3_step(trim.get()) != SQLITE_DONE) return db_error(db_, "cannot trim");
  const auto dropped = static_cast<std::size_t>(sqlite3_changes(db_.get()));
  if (auto s = transaction.commit(); !s) return Error{s.error()};
  return dropped;
}

Result<std::vector<StoredEvent>> Outbox::oldest(std::size_t limit) {
  sqlite::Statement q(
      db_, "SELECT id, uuid, name, params, timestamp_ms FROM events ORDER BY id LIMIT ?1");
  if (!q) return db_error(db_, "cannot read");
  sqlite3_bind_int64(q.get(), 1, static_cast<sqlite3_int64>(limit));
  std::vector<StoredEvent> out;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(q.get())) == SQLITE_ROW) {
    out.push_back({sqlite3_column_int64(q.get(), 0), q.column_text(1), q.column_text(2),
                   q.column_text(3), sqlite3_column_int64(q.get(), 4)});
  }
  if (step != SQLITE_DONE) return db_error(db_, "cannot read");
  return out;
}

Status Outbox::remove(std::int64_t first, std::int64_t last) {
  sqlite::Statement q(db_, "DELETE FROM events WHERE id BETWEEN ?1 AND ?2");
  if (!q) return db_error(db_, "cannot remove");
  sqlite3_bind_int64(q.get(), 1, first);
  sqlite3_bind_int64(q.get(), 2, last);
  if (sqlite3_step(q.get()) != SQLITE_DONE) return db_error(db_, "cannot remove");
  return {};
}

Result<std::size_t> Outbox::count() {
  sqlite::Statement q(db_, "SELECT count(*) FROM events");
  if (!q || sqlite3_step(q.get()) != SQLITE_ROW) return db_error(db_, "cannot count");
  return static_cast<std::size_t>(sqlite3_column_int64(q.get(), 0));
}

} // namespace zc::telemetry
