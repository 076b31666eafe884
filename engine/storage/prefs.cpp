#include "engine/storage/prefs.hpp"

#include "engine/core/log.hpp"

#include <sqlite3.h>

#include <tuple>
#include <vector>

namespace zc {
namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)";

} // namespace

Prefs::Prefs(std::filesystem::path file) : file_(std::move(file)) {
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  const bool present = std::filesystem::exists(file_, ec);
  const bool empty = present && std::filesystem::is_regular_file(file_, ec) &&
                     std::filesystem::file_size(file_, ec) == 0;
  if (!present || empty) {
    for (const auto& [side, aside] : sqlite::move_orphaned_side_files_aside(file_)) {
      log::warning("preferences: {} had no database of its own; moved it to {}", side.string(),
                   aside.string());
    }
    log::info("preferences: {} {}; starting afresh", file_.string(),
              empty ? "is empty" : "does not exist yet");
  }
  Problem problem = open_and_check();
  if (problem.fault == Fault::corrupt) {
    log::error("preferences: {}", problem.text);
    db_.close();
    move_aside();
    problem = open_and_check();
  }
  if (problem.fault != Fault::none) {
    db_.close();
    run_in_memory(problem.text);
  }
}

Prefs::~Prefs() = default;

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

void Prefs::run_in_memory(const std::string& why) {
  {
    const sqlite::Database ro = sqlite::open_immutable(file_);
    sqlite::Statement q(ro, "SELECT key, value FROM prefs WHERE typeof(key) = 'text'");
    while (q && sqlite3_step(q.get()) == SQLITE_ROW) {
      memory_[reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0))] =
          sqlite3_column_int(q.get(), 1);
    }
  }
  log::error("preferences: {}; left the file as it is, this run keeps its preferences in memory "
             "({} read from the file)",
             why, memory_.size());
}

Prefs::Problem Prefs::open_and_check() {
  auto opened = sqlite::open(file_, {.flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                     .busy_timeout_ms = 1000,
                                     .check_and_make_durable = true,
                                     .must_be_writable = true});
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
  return {failure.corrupt() ? Fault::corrupt : Fault::unusable, std::move(text)};
}

// Creates the table, or mends one of another shape (left by another program or an older build):
// it is kept under another name and its rows that fit are copied into a new one.
Prefs::Problem Prefs::check_table() {
  using Column = std::tuple<std::string, std::string, int, int>; // name, type, not null, key
  std::vector<Column> columns;
  {
    sqlite::Statement info(db_, "PRAGMA table_info(prefs)");
    while (info && sqlite3_step(info.get()) == SQLITE_ROW) {
      columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1)),
                           reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 2)),
                           sqlite3_column_int(info.get(), 3), sqlite3_column_int(info.get(), 5));
    }
  }
  const std::vector<Column> ours = {{"key", "TEXT", 1, 1}, {"value", "INTEGER", 1, 0}};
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
    sql = "BEGIN IMMEDIATE; ALTER TABLE prefs RENAME TO " + kept + "; " + kCreateTable + "; ";
    if (key && value) {
      sql += "INSERT OR REPLACE INTO prefs SELECT key, value FROM " + kept +
             " WHERE typeof(key) = 'text' AND typeof(value) = 'integer'; ";
    }
    sql += "COMMIT";
  }
  if (const int done = sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr);
      done != SQLITE_OK) {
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
  if (auto it = memory_.find(key); it != memory_.end()) return it->second;
  sqlite::Statement q(db_, "SELECT value FROM prefs WHERE key = ?1");
  if (!q) return default_value;
  q.bind_text(1, key);
  if (sqlite3_step(q.get()) != SQLITE_ROW) return default_value;
  return sqlite3_column_int(q.get(), 0);
}

void Prefs::set_int(const std::string& key, int value) {
  memory_[key] = value;
  if (!db_) return;
  auto store = [this](const std::string& k, int v) {
    sqlite::Statement q(db_, "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
                             "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    if (!q) return false;
    q.bind_text(1, k);
    sqlite3_bind_int(q.get(), 2, v);
    return sqlite3_step(q.get()) == SQLITE_DONE;
  };
  if (!store(key, value)) {
    if (!write_failed_) {
      log::error("preferences: cannot store {} in {}: {}; this run keeps its preferences in memory "
                 "until a write succeeds",
                 key, file_.string(), db_.message());
    }
    write_failed_ = true;
    return;
  }
  memory_.erase(key);
  if (memory_.empty()) return;
  // The file takes writes again: what waited in memory goes there too, in one transaction.
  bool stored = db_.exec("BEGIN IMMEDIATE").ok();
  for (auto it = memory_.begin(); stored && it != memory_.end(); ++it) {
    stored = store(it->first, it->second);
  }
  if (stored && db_.exec("COMMIT").ok()) {
    memory_.clear();
  } else {
    (void)db_.exec("ROLLBACK");
  }
  if (write_failed_ && memory_.empty()) {
    write_failed_ = false;
    log::info("preferences: {} takes writes again", file_.string());
  }
}

bool Prefs::has_key(const std::string& key) const {
  if (memory_.count(key)) return true;
  sqlite::Statement q(db_, "SELECT 1 FROM prefs WHERE key = ?1");
  if (!q) return false;
  q.bind_text(1, key);
  return sqlite3_step(q.get()) == SQLITE_ROW;
}

std::map<std::string, int> Prefs::all() const {
  std::map<std::string, int> out;
  sqlite::Statement q(db_, "SELECT key, value FROM prefs ORDER BY key");
  while (q && sqlite3_step(q.get()) == SQLITE_ROW) {
    out[reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0))] =
        sqlite3_column_int(q.get(), 1);
  }
  for (const auto& [key, value] : memory_) out[key] = value;
  return out;
}

} // namespace zc
