#include "app/online/analytics_manager.hpp"

#include "engine/core/describer_impl.hpp"
#include "engine/core/log.hpp"
#include "engine/core/runtime.hpp"
#include "engine/telemetry/telemetry.hpp"

namespace zc::app {

void AnalyticsManager::describe(Describer<AnalyticsManager>&) {}

void AnalyticsManager::start() {
  Telemetry& telemetry = require<Telemetry>();
  telemetry.set_log_level(log::Level::error);
  telemetry.set_crash_collection(true);
  // Runs on the service's thread: nothing here may touch a component.
  telemetry.check_dependencies([](TelemetryCheck result) {
    // Switched off by the deployment: a choice, not a failure.
    if (result == TelemetryCheck::disabled) {
      log::info("analytics: switched off (telemetryEnabled: false); no events or crash reports");
    } else if (result != TelemetryCheck::available) {
      log::error("Could not resolve all analytics dependencies: {}", to_string(result));
    }
  });
}

} // namespace zc::app
