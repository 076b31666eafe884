#pragma once
// Integer preferences by key, stored in SQLite. Every write is committed before it returns.
#include "engine/core/result.hpp"
#include "engine/core/runtime.hpp"
#include "engine/storage/sqlite.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace zc {

class Prefs : public RuntimeService {
public:
  // Opens (or creates) the database file. Only a file that SQLite reports as corrupt (or that is
  // no database at all) is moved aside, renamed and never deleted, and replaced by a fresh one. A
  // file that cannot be opened or written is left untouched: the run keeps its preferences in
  // memory, starting from whatever the file could still give, and says so once.
  explicit Prefs(std::filesystem::path file);
  ~Prefs() override;
  Prefs(const Prefs&) = delete;
  Prefs& operator=(const Prefs&) = delete;

  int get_int(const std::string& key, int default_value = 0) const;
  void set_int(const std::string& key, int value);
  bool has_key(const std::string& key) const;
  std::map<std::string, int> all() const;

  const std::filesystem::path& file() const { return file_; }
  // Where a broken database was moved, if it was.
  const std::optional<std::filesystem::path>& moved_aside() const { return moved_aside_; }
  // False when this run's preferences live in memory only.
  bool persistent() const { return db_ && !write_failed_; }

private:
  enum class Fault { none, corrupt, unusable };
  struct Problem {
    Fault fault = Fault::none;
    std::string text;
  };
  Problem open_and_check();
  Problem problem_of(const sqlite::Failure& failure) const;
  Problem check_table();
  void move_aside();
  void run_in_memory(const std::string& why);

  std::filesystem::path file_;
  sqlite::Database db_;
  std::optional<std::filesystem::path> moved_aside_;
  // Values the file does not hold: all of them without a file, else those whose write failed.
  std::map<std::string, int> memory_;
  bool write_failed_ = false;
};

} // namespace zc
