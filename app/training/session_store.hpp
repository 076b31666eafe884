#pragma once
// Training sessions and the dogs they belong to, kept in their own SQLite file beside the
// preferences, with their durability: each change is committed before it returns, so a killed run
// loses at most the click in flight. A file SQLite calls corrupt is moved aside and replaced; one
// that cannot be opened or written is left as it is and the run keeps its sessions in memory.
// Files from before dogs are brought up to date on open, keeping their sessions (with no dog).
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
  std::int64_t dog = 0; // 0: no dog
};

struct Dog {
  std::int64_t id = 0;
  std::string name;
};

class SessionStore {
public:
  // The longest name a dog may have, in code points.
  static constexpr int kMaxNameLength = 24;

  explicit SessionStore(std::filesystem::path file);

  // A new session with no clicks yet; its id.
  std::int64_t begin(std::int64_t start_ms, const std::string& sound, std::int64_t dog = 0);
  void update(std::int64_t id, std::int64_t end_ms, int clicks);

  // Every stored session, oldest first.
  const std::vector<StoredSession>& sessions() const { return sessions_; }
  // The sessions that started at or after `from_ms`, oldest first, from the file's index on the
  // start when it has one.
  std::vector<StoredSession> started_since(std::int64_t from_ms) const;

  // Dogs in the order they were added. Names are trimmed and cut to kMaxNameLength; an empty
  // name is refused (add returns 0, rename false).
  const std::vector<Dog>& dogs() const { return dogs_; }
  const Dog* dog(std::int64_t id) const;
  std::int64_t add_dog(const std::string& name);
  bool rename_dog(std::int64_t id, const std::string& name);
  // Its sessions stay, with no dog.
  void delete_dog(std::int64_t id);

  const std::filesystem::path& file() const { return file_; }
  bool persistent() const { return db_ && !write_failed_; }

  // The name as stored: without surrounding spaces, at most kMaxNameLength code points.
  static std::string clean_name(const std::string& name);

private:
  bool open();
  bool migrate();
  void load();
  void write_failed(const char* what);
  bool writable() const { return db_ && !write_failed_; }

  std::filesystem::path file_;
  sqlite::Database db_;
  std::vector<StoredSession> sessions_;
  std::vector<Dog> dogs_;
  bool write_failed_ = false;
};

} // namespace zc::app
