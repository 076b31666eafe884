#pragma once
// Training sessions kept in their own SQLite file beside the preferences, with their durability:
// each change is committed before it returns, so a killed run loses at most the click in flight.
// A file SQLite calls corrupt is moved aside and replaced; one that cannot be opened or written
// is left as it is and the run keeps its sessions in memory.
#include "engine/storage/sqlite.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zc::app {

struct StoredSession {
  std::int64_t id = 0;
  std::int64_t start_ms = 0; // Unix milliseconds
  std::int64_t end_ms = 0;
  int clicks = 0;
  std::string sound;
};

class SessionStore {
public:
  explicit SessionStore(std::filesystem::path file);

  // A new session with no clicks yet; its id.
  std::int64_t begin(std::int64_t start_ms, const std::string& sound);
  void update(std::int64_t id, std::int64_t end_ms, int clicks);

  // Every stored session, oldest first.
  const std::vector<StoredSession>& sessions() const { return sessions_; }
  const std::filesystem::path& file() const { return file_; }
  bool persistent() const { return db_ && !write_failed_; }

private:
  bool open();
  void load();
  void write_failed(const char* what);

  std::filesystem::path file_;
  sqlite::Database db_;
  std::vector<StoredSession> sessions_;
  bool write_failed_ = false;
};

} // namespace zc::app
