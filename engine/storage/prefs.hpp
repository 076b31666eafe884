#pragma once
// Integer preferences by key, stored in SQLite. Every write is committed before it returns.
#include "engine/core/result.hpp"
#include "engine/core/runtime.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

struct sqlite3;

namespace zc {

class Prefs : public RuntimeService {
public:
  // Opens (or creates) the database file. A file that cannot be opened or is corrupt is moved
  // aside (renamed, never deleted), an error is logged, and a fresh database is started.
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

private:
  // Fails with why the file is unusable.
  Status open_and_check();
  void close();

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  std::optional<std::filesystem::path> moved_aside_;
};

} // namespace zc
