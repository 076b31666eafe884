#pragma once
// SQLite files as the engine keeps them: an owned connection, statements that finalize
// themselves, a file checked before it is trusted with writes, and a broken file moved aside,
// never deleted. Which failures warrant moving a file aside is each owner's rule, not this one's.
#include "engine/core/result.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zc::sqlite {

// What SQLite says of a file that holds no intact database; anything else (permissions, a
// read-only or full disk, locks) says nothing about the data in it.
bool is_corruption(int code);
// A disk that is full or will not write: a later try may succeed.
bool is_out_of_room(int code);

// One connection, closed with its owner. Empty when it never opened.
class Database {
public:
  Database() = default;
  explicit Database(sqlite3* db) : db_(db) {}
  ~Database() { close(); }
  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* get() const { return db_; }
  explicit operator bool() const { return db_ != nullptr; }
  void close();

  // SQLite's message and extended result code for the last failure on this connection.
  std::string message() const;
  int code() const;
  // Runs one or more statements; the error is SQLite's message for the failure.
  Status exec(const char* sql) const;

private:
  sqlite3* db_ = nullptr;
};

// A prepared statement, finalized with its owner. Empty (false) when the database is empty or
// the SQL did not prepare.
class Statement {
public:
  Statement(const Database& db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  sqlite3_stmt* get() const { return stmt_; }
  explicit operator bool() const { return stmt_ != nullptr; }

  // Binds a copy of `text` to the 1-based parameter `index`.
  void bind_text(int index, const std::string& text);
  // The whole text of a column of the current row (empty for NULL).
  std::string column_text(int index) const;

private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Why open() gave no connection.
struct Failure {
  enum class Stage {
    open,      // the file did not open
    read_only, // it opened read-only, yet must take writes
    check,     // quick_check could not run
    integrity, // quick_check found damage
    set_up,    // journal_mode=WAL or synchronous=FULL failed
  };
  Stage stage = Stage::open;
  int code = 0; // SQLite's extended result code
  // SQLite's message; for integrity quick_check's first verdict, for read_only a word on it.
  std::string message;

  bool corrupt() const { return is_corruption(code); }
};

struct OpenOptions {
  int flags = 0; // SQLITE_OPEN_*
  int busy_timeout_ms = 0;
  // Runs quick_check, and only on an intact file sets WAL with synchronous=FULL, so that a
  // committed transaction survives a killed process and a power cut.
  bool check_and_make_durable = true;
  // A file that opens read-only fails here instead of at its first write.
  bool must_be_writable = false;
};

struct Opened {
  Database db; // open and ready, unless failure is set
  std::optional<Failure> failure;
};

// Opens with extended result codes and the busy timeout, then checks as `options` asks. A
// connection that fails a step is closed. Every connection keeps the write-ahead log small: it is
// checkpointed every few pages and cut back to that size after each checkpoint, so that it cannot
// fill a small disk (by default it grows to 4 MB before a checkpoint and never shrinks).
Opened open(const std::filesystem::path& file, const OpenOptions& options);

// Runs `body` between BEGIN IMMEDIATE and COMMIT, rolled back when either or `body` fails
// (`body` says so with false, the connection's message saying why). On a full disk the
// write-ahead log is checkpointed and truncated, which gives its room back, and the whole is tried
// once more. The error is SQLite's message.
Status write_transaction(const Database& db, const std::function<bool()>& body);

// A read-only look that writes nothing next to the file (no -shm, no -wal); empty when the file
// does not open.
Database open_immutable(const std::filesystem::path& file);

// Seconds since the Unix epoch, as the names of what is set aside carry it.
std::string stamp();

// Renames `file` to `<file>.broken-<stamp>`, and its -wal, -shm and -journal along with it;
// deletes nothing. Where the file went, or why it could not be renamed.
Result<std::filesystem::path> move_aside(const std::filesystem::path& file);

struct Moved {
  std::filesystem::path from;
  std::filesystem::path to;
};
// A -wal, -shm or -journal next to a `file` that holds no database belongs to another one:
// replaying it could invent data. Each that exists is renamed to `<side>.stray-<stamp>`; returns
// every one it tried to rename.
std::vector<Moved> move_orphaned_side_files_aside(const std::filesystem::path& file);

} // namespace zc::sqlite
