#pragma once

namespace zc::test {

// A loopback port that was free a moment ago: bound, then closed without listening, so a
// connection to it is refused. -1 when no port could be bound.
int closed_loopback_port();

} // namespace zc::test
