#pragma once
// Prepares the analytics and crash-report service when it starts: its own log output down to
// errors, crash collection on, and the background check of what the service depends on. The
// check's completion arrives on the service's own thread and only writes a log line (an error for
// a failed check, information when the deployment switched telemetry off).
#include "engine/core/reflect.hpp"

namespace zc::app {

class AnalyticsManager : public Component {
public:
  static void describe(Describer<AnalyticsManager>& d);

protected:
  void start() override;
};

} // namespace zc::app
