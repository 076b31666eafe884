#pragma once
// Committed writes reaching lasting storage. On the desktop the files are that storage, and
// SQLite's own syncs do it. In the browser the files live in memory, mounted from IndexedDB
// (IDBFS): every commit on a connection from sqlite::open marks the mount as changed, and the
// main loop writes it back once a frame, one write-back at a time (the page also writes back
// when it is hidden or closed).
struct sqlite3;

namespace zc::storage {

// Marks the mount as changed at every commit on `db`. Any thread.
void watch_commits(sqlite3* db);
// The main thread, once a frame: starts a write-back when something was committed since the last
// one began and none is in flight.
void write_back_commits();

// Whether a worker thread may close the connections it opened. In the browser SQLite's close of a
// WAL database there never returns, so such a connection stays open for the page's life instead:
// its commits are in the files already, and the next start reads them.
bool threads_close_connections();

} // namespace zc::storage
