#include "engine/storage/durability.hpp"

#include <emscripten.h>
#include <sqlite3.h>

#include <atomic>

namespace zc::storage {
namespace {

std::atomic<bool> committed{false};

int on_commit(void*) {
  committed.store(true, std::memory_order_relaxed);
  return 0; // let the commit go on
}

} // namespace

void watch_commits(sqlite3* db) { sqlite3_commit_hook(db, on_commit, nullptr); }

void write_back_commits() {
  if (!committed.load(std::memory_order_relaxed)) return;
  // The page's write-back (app_pre.js) queues one more when one is in flight, so a commit made
  // during a write-back is not lost; false when the mount is not there (a run without storage).
  const bool started = EM_ASM_INT({ return Module.zcWriteBack ? Module.zcWriteBack() : 0; });
  if (started) committed.store(false, std::memory_order_relaxed);
}

bool threads_close_connections() { return false; }

} // namespace zc::storage
