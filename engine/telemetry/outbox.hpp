#pragma once
// The durable outbox of analytics events: one SQLite file in WAL mode with synchronous=FULL (as
// the preferences), so a committed event survives a killed process and a power cut.
//
//   CREATE TABLE events (id INTEGER PRIMARY KEY AUTOINCREMENT,  -- upload order; never reused
//                        uuid TEXT NOT NULL,                     -- collector's de-duplication key
//                        name TEXT NOT NULL,
//                        params TEXT NOT NULL,                   -- JSON object, keys in order
//                        timestamp_ms INTEGER NOT NULL)          -- Unix time of record()
//
// One connection per thread: the writer appends (each commit flushed to the disk), the sender
// reads the oldest and removes them (not flushed: see attach()). Any number of processes may
// append to one outbox; one at a time sends from it (take_sending()), so no event goes out twice
// from two senders, and the others' events go out with the sender's.
#include "engine/core/result.hpp"
#include "engine/storage/file_lock.hpp"
#include "engine/storage/sqlite.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zc::telemetry {

class ServiceLog;

struct StoredEvent {
  std::int64_t id = 0;
  std::string uuid;
  std::string name;
  std::string params; // JSON object
  std::int64_t timestamp_ms = 0;
};

class Outbox {
public:
  static constexpr std::size_t kCapacity = 10'000;
  // How often a process waiting to send tries again.
  static constexpr std::chrono::milliseconds kTakeOverInterval{500};

  // Opens or creates the file. One that SQLite calls corrupt is moved aside (never deleted) and a
  // fresh one started, with a line in `log`; any other failure leaves the file as it is.
  static Result<std::unique_ptr<Outbox>> create(const std::filesystem::path& file,
                                                const ServiceLog& log);
  // A further connection to an outbox that create() made, for reading and removing.
  static Result<std::unique_ptr<Outbox>> attach(const std::filesystem::path& file);
  ~Outbox();
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // Appends in one transaction, then drops the oldest beyond kCapacity; returns how many it
  // dropped.
  Result<std::size_t> append(const std::vector<StoredEvent>& events);
  // The oldest `limit` events, oldest first.
  Result<std::vector<StoredEvent>> oldest(std::size_t limit);
  // Removes the events with ids first..last (a batch oldest() returned).
  Status remove(std::int64_t first, std::int64_t last);
  Result<std::size_t> count();

  // True once this connection is the outbox's one sender: it holds the lock on `<file>.sender`
  // (a FileLock, let go when its process ends however it ends) until it is destroyed; true too
  // when that lock file cannot be made at all. Never waits.
  bool take_sending();

private:
  Outbox(sqlite::Database db, const std::filesystem::path& file);
  sqlite::Database db_;
  FileLock sending_;
};

} // namespace zc::telemetry
