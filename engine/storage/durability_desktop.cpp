#include "engine/storage/durability.hpp"

namespace zc::storage {

void watch_commits(sqlite3*) {}
void write_back_commits() {}
bool threads_close_connections() { return true; }

} // namespace zc::storage
