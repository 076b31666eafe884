#pragma once
// Integer preferences by key, stored in SQLite. A write the file takes is committed before it
// returns. One it does not take (a full disk, a file that cannot be written, a folder another
// instance owns) waits in memory, is what reads give, and goes to the file with the next write or
// the next try (once a second while something waits, and once more at the end), as soon as the
// file takes it.
//
// One process at a time owns a data folder: it holds the lock on `<folder>/instance.lock`, and
// only the owner writes the file or moves anything aside. Another instance reads the owner's file
// as it changes, keeps its own writes in memory, says so once, and takes the folder over when the
// owner ends, storing what waited: the choices of the instance that ends last are the ones kept.
#include "engine/core/result.hpp"
#include "engine/core/runtime.hpp"
#include "engine/storage/file_lock.hpp"
#include "engine/storage/sqlite.hpp"

#include <chrono>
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
  // A last try to store what waits; what still cannot be stored is named in the log.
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
  // False while some value of this run is in memory only.
  bool persistent() const { return writable_ && pending_.empty(); }

  // Tries now to store what waits in memory, first taking the folder over or opening the file
  // when that is what stopped it. True when nothing waits any more.
  bool retry();
  // retry() once a second (real time) while something waits.
  void on_frame_end(Runtime& runtime) override;

  static constexpr std::chrono::seconds kRetryInterval{1};

private:
  enum class Fault { none, corrupt, unusable };
  struct Problem {
    Fault fault = Fault::none;
    std::string text;
  };
  void take_file();
  void look_at_the_owners_file();
  bool store_pending(const std::string& key);
  Problem open_and_check();
  Problem problem_of(const sqlite::Failure& failure) const;
  Problem check_table();
  void move_aside();
  void read_what_the_file_gives();

  std::filesystem::path file_;
  FileLock lock_;
  // Another instance held the lock when this one last looked.
  bool shared_ = false;
  // Writable when writable_; else, for an instance that does not own the folder, a read-only look
  // at the owner's file (or nothing).
  sqlite::Database db_;
  bool writable_ = false;
  bool tried_file_ = false;
  std::optional<std::filesystem::path> moved_aside_;
  // Writes the file does not hold yet; they win over the file.
  std::map<std::string, int> pending_;
  // What the file gave when it could not be opened.
  std::map<std::string, int> fallback_;
  // Why what waits is not in the file, for the last word on it.
  std::string waiting_because_;
  bool write_failed_ = false;
  std::chrono::steady_clock::time_point next_try_{};
};

} // namespace zc
