/*
 * Wraps SQLite connections and statements in owners that release them, and holds the rules for
 * opening, writing and setting aside a database file. open() goes from what touches nothing to
 * what writes: file types, connection settings, an integrity check, and only then the switch to
 * WAL. Failures keep SQLite's result code, from which a caller tells damage from a passing
 * obstacle. write_transaction() needs a connection that is already open, while the functions that
 * rename files expect none on the file.
 */
#include "engine/storage/sqlite.hpp"

#include "engine/storage/durability.hpp"

#include "engine/core/text_file.hpp"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <utility>

namespace zc::sqlite {
namespace {

const char* const kSideFiles[] = {"-wal", "-shm", "-journal"};

// 16 pages of 4 KiB: a checkpoint after every 16 preference writes or so, and a log cut back to
// 64 KiB after each (one large transaction may pass that until the next checkpoint).
constexpr const char* kSmallWal = "PRAGMA wal_autocheckpoint=16; PRAGMA journal_size_limit=65536";

// Appends to the whole name, without a separator: prefs.db and -wal give prefs.db-wal, the name
// SQLite itself uses.
std::filesystem::path with_suffix(std::filesystem::path p, const std::string& suffix) {
  p += suffix;
  return p;
}

// Escapes the characters that would end the path or start an escape in a URI: /a/50%?.db becomes
// file:/a/50%25%3F.db?immutable=1. The path is made absolute first, so the result does not start
// with a relative name.
std::string immutable_uri(const std::filesystem::path& file) {
  std::string uri = "file:";
  for (const char c : std::filesystem::absolute(file).string()) {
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

// SQLite opens the file and its side files itself, and would wait for ever on a FIFO and read a
// device without end: each must be a regular file, or absent.
Status check_files(const std::filesystem::path& file) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const auto each = with_suffix(file, suffix);
    if (Status ok = check_readable_file(each, SIZE_MAX, true); !ok) {
      // Names the file that failed, so that trouble with a -wal is not read as trouble with the
      // database.
      return Error{each.filename().string() + " " + ok.error()};
    }
  }
  return {};
}

} // namespace

// The low byte of an extended code is its primary code: SQLITE_CORRUPT_VTAB is 267, and 267 & 0xff
// is 11, SQLITE_CORRUPT.
bool is_corruption(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool is_out_of_room(int code) {
  const int primary = code & 0xff;
  // SQLITE_IOERR takes in its extended forms too, such as SQLITE_IOERR_WRITE: 778 & 0xff is 10.
  return primary == SQLITE_FULL || primary == SQLITE_IOERR;
}

Database::Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Database& Database::operator=(Database&& other) noexcept {
  // Without this test, assigning a connection to itself would close it and leave it empty.
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

// Can be called again without effect. sqlite3_close refuses while a statement is not finalized, so
// each Statement must end before its Database.
void Database::close() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

std::string Database::message() const { return sqlite3_errmsg(db_); }

int Database::code() const { return sqlite3_extended_errcode(db_); }

Status Database::exec(const char* sql) const {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return {};
  // The text comes from SQLite's allocator, so the error is built from it before sqlite3_free lets
  // it go.
  Error error{message ? message : "unknown error"};
  sqlite3_free(message);
  return error;
}

Statement::Statement(const Database& db, const char* sql) {
  // Compiles only the first statement of `sql`; stmt_ stays null when that fails, and finalizing
  // null does nothing.
  if (db) sqlite3_prepare_v2(db.get(), sql, -1, &stmt_, nullptr);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::bind_text(int index, const std::string& text) {
  // SQLITE_TRANSIENT has SQLite copy the text at once, so the caller's string may change or end
  // before the step.
  sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string Statement::column_text(int index) const {
  // The text is asked for before its length, because fetching it may convert the value and change
  // the byte count.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)))
              : std::string();
}

Opened open(const std::filesystem::path& file, const OpenOptions& options) {
  using Stage = Failure::Stage;
  if (Status usable = check_files(file); !usable) {
    // SQLITE_CANTOPEN does not count as corruption, so a FIFO or a folder under this name is not
    // taken for a damaged database.
    return Opened{{}, Failure{Stage::open, SQLITE_CANTOPEN, usable.error()}};
  }
  sqlite3* handle = nullptr;
  const int opened = sqlite3_open_v2(file.c_str(), &handle, options.flags, nullptr);
  // Owned before the result is looked at: SQLite usually hands out a handle even when opening
  // fails, and that one needs closing too.
  Database db(handle);
  // The message is taken while the connection that failed is still open.
  auto fail = [&db](Stage stage, int code) {
    // Without a handle there is no connection to ask, so the general text for the code stands in.
    return Opened{{}, Failure{stage, code, db ? db.message() : sqlite3_errstr(code)}};
  };
  if (opened != SQLITE_OK) return fail(Stage::open, opened);
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(db.get(), options.busy_timeout_ms);
  storage::watch_commits(db.get());
  // Settings of this connection only: nothing is read or written yet.
  if (const int set = sqlite3_exec(db.get(), kSmallWal, nullptr, nullptr, nullptr);
      set != SQLITE_OK) {
    return fail(Stage::set_up, set);
  }
  // SQLite falls back to read-only when it is refused write access to a file opened with
  // SQLITE_OPEN_READWRITE, and reports success.
  if (options.must_be_writable && sqlite3_db_readonly(db.get(), "main") == 1) {
    return Opened{{}, Failure{Stage::read_only, SQLITE_READONLY, "it opens read-only"}};
  }
  if (!options.check_and_make_durable) return Opened{std::move(db), std::nullopt};
  {
    // Before anything writes to the file: WAL on a damaged file could make it worse.
    Statement check(db, "PRAGMA quick_check");
    if (!check) return fail(Stage::check, sqlite3_errcode(db.get()));
    const int stepped = sqlite3_step(check.get());
    if (stepped != SQLITE_ROW) return fail(Stage::check, stepped);
    if (std::string verdict = check.column_text(0); verdict != "ok") {
      // quick_check itself succeeded, so no error code exists; SQLITE_CORRUPT is set by hand to
      // make Failure::corrupt() true.
      return Opened{{}, Failure{Stage::integrity, SQLITE_CORRUPT, std::move(verdict)}};
    }
  }
  // quick_check is finalized by now, as the journal mode cannot change to WAL while a statement is
  // still reading.
  for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL"}) {
    if (const int done = sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr);
        done != SQLITE_OK) {
      return fail(Stage::set_up, done);
    }
  }
  return Opened{std::move(db), std::nullopt};
}

// `body` may run twice and must give the same result each time. If COMMIT fails with SQLITE_FULL,
// the transaction is rolled back, the log truncated and the second attempt made; SQLITE_BUSY ends
// the loop after the first.
Status write_transaction(const Database& db, const std::function<bool()>& body) {
  Status done;
  for (int attempt = 0; attempt < 2; ++attempt) {
    int code = SQLITE_OK;
    // IMMEDIATE takes the write lock at the start, so a competing writer shows up here and not
    // halfway through `body`. A failed BEGIN leaves nothing to roll back.
    if (done = db.exec("BEGIN IMMEDIATE"); !done) {
      code = db.code();
    } else if (!body()) {
      // Message and code are both read before ROLLBACK replaces them.
      done = Error{db.message()};
      code = db.code();
      (void)db.exec("ROLLBACK");
    } else if (done = db.exec("COMMIT"); !done) {
      code = db.code();
      (void)db.exec("ROLLBACK");
    } else {
      return done;
    }
    if (attempt > 0 || !is_out_of_room(code)) break;
    (void)db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  return done;
}

Database open_immutable(const std::filesystem::path& file) {
  // An immutable look opens no side file.
  if (!check_readable_file(file, SIZE_MAX)) return {};
  sqlite3* handle = nullptr;
  const int opened = sqlite3_open_v2(immutable_uri(file).c_str(), &handle,
                                     SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  Database db(handle);
  // A failed open can still leave a handle; closing it makes the result test as empty, which is
  // what callers go by.
  if (opened != SQLITE_OK) db.close();
  return db;
}

std::string stamp() {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count());
}

Result<std::filesystem::path> move_aside(const std::filesystem::path& file) {
  std::error_code ec;
  // One stamp serves the whole set: prefs.db.broken-1700000000 gets
  // prefs.db.broken-1700000000-wal, so SQLite still finds the log that belongs to the database.
  auto aside = with_suffix(file, ".broken-" + stamp());
  std::filesystem::rename(file, aside, ec);
  // The database goes first, so when it cannot be renamed its side files are still beside it.
  if (ec) return Error{ec.message()};
  for (const char* suffix : kSideFiles) {
    const auto side = with_suffix(file, suffix);
    if (std::filesystem::exists(side, ec))
      std::filesystem::rename(side, with_suffix(aside, suffix), ec);
  }
  return aside;
}

std::vector<Moved> move_orphaned_side_files_aside(const std::filesystem::path& file) {
  std::vector<Moved> moved;
  std::error_code ec;
  for (const char* suffix : kSideFiles) {
    auto side = with_suffix(file, suffix);
    if (!std::filesystem::exists(side, ec)) continue;
    // The stamp follows the side file's suffix here, as in prefs.db-wal.stray-1700000000, a name
    // SQLite does not look for when it opens prefs.db.
    auto aside = with_suffix(side, ".stray-" + stamp());
    std::filesystem::rename(side, aside, ec);
    moved.push_back({std::move(side), std::move(aside)});
  }
  return moved;
}

} // namespace zc::sqlite
