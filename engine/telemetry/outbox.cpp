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
  if (failure.stage == Stage::integrity) return "failed its integrity check";
  if (failure.stage == Stage::check) return "cannot check it: " + failure.message;
  return failure.message;
}

// A usable outbox (made so if it was empty), or why the file is none.
sqlite::Opened open_outbox(const std::filesystem::path& file) {
  auto opened = sqlite::open(
      file, {.flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
             .busy_timeout_ms = kBusyTimeoutMs});
  if (opened.failure) return opened;
  if (auto s = opened.db.exec(kCreateTable); !s) {
    return {{}, sqlite::Failure{sqlite::Failure::Stage::set_up, opened.db.code(), s.error()}};
  }
  return opened;
}

} // namespace

Result<std::unique_ptr<Outbox>> Outbox::create(const std::filesystem::path& file,
                                               const ServiceLog& log) {
  auto opened = open_outbox(file);
  if (!opened.failure) return std::unique_ptr<Outbox>(new Outbox(std::move(opened.db), file));
  const std::string problem = describe(*opened.failure);
  // Only a file SQLite calls corrupt is set aside, like a broken preferences file: a full disk,
  // an I/O error or a lock says nothing about the events in it.
  if (!opened.failure->corrupt()) return Error{problem};
  const auto aside = sqlite::move_aside(file);
  if (!aside) return Error{problem + "; could not move it aside: " + aside.error()};
  log.error("telemetry: outbox {} was unusable ({}); moved it to {} and started afresh",
            file.string(), problem, aside->string());
  auto fresh = open_outbox(file);
  if (fresh.failure) return Error{describe(*fresh.failure)};
  return std::unique_ptr<Outbox>(new Outbox(std::move(fresh.db), file));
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
  return std::unique_ptr<Outbox>(new Outbox(std::move(opened.db), file));
}

Outbox::Outbox(sqlite::Database db, const std::filesystem::path& file)
    : db_(std::move(db)), sending_(std::filesystem::path(file) += ".sender") {}

Outbox::~Outbox() = default;

// A lock file that cannot even be made leaves nobody to defer to, as for the preferences.
bool Outbox::take_sending() { return sending_.try_lock() || !sending_.error().empty(); }

Result<std::size_t> Outbox::append(const std::vector<StoredEvent>& events) {
  std::size_t dropped = 0;
  const char* failed = nullptr; // the step that failed inside the transaction
  const Status appended = sqlite::write_transaction(db_, [&] {
    failed = "cannot insert";
    sqlite::Statement insert(db_, "INSERT INTO events (uuid, name, params, timestamp_ms) "
                                  "VALUES (?1, ?2, ?3, ?4)");
    if (!insert) return false;
    for (const StoredEvent& event : events) {
      insert.bind_text(1, event.uuid);
      insert.bind_text(2, event.name);
      insert.bind_text(3, event.params);
      sqlite3_bind_int64(insert.get(), 4, event.timestamp_ms);
      if (sqlite3_step(insert.get()) != SQLITE_DONE) return false;
      sqlite3_reset(insert.get());
    }
    failed = "cannot trim";
    sqlite::Statement trim(db_, "DELETE FROM events WHERE id <= (SELECT id FROM events ORDER BY id "
                                "DESC LIMIT 1 OFFSET ?1)");
    if (!trim) return false;
    sqlite3_bind_int64(trim.get(), 1, static_cast<sqlite3_int64>(kCapacity));
    if (sqlite3_step(trim.get()) != SQLITE_DONE) return false;
    dropped = static_cast<std::size_t>(sqlite3_changes(db_.get()));
    failed = nullptr;
    return true;
  });
  if (!appended) return Error{failed ? failed + (": " + appended.error()) : appended.error()};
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
