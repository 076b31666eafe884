#pragma once
// The binary's main loop: command line, services, scene 0, frames until done, scene dump.
#include "engine/app/options.hpp"
#include "engine/app/services.hpp"

#include <functional>

namespace zc {

class Runtime;
class AssetDatabase;

struct AppSetup {
  // Registers the app's component types; called once before any content loads.
  std::function<void()> register_components;
  // Adds app-level asset loaders, services or objects that survive scene changes; called after the
  // engine's services exist and before scene 0 loads.
  std::function<void(Runtime&, AssetDatabase&, const Options&)> add_services;
  // The services the app's components require<T>(); a run without one stops before scene 0.
  std::vector<RequiredService> required_services;
};

// Returns the process exit status: 0 after a bounded or closed run, 1 for bad content, a bad
// script or services that cannot start, 2 for a bad command line.
int run_app(int argc, const char* const* argv, const AppSetup& setup);

} // namespace zc
