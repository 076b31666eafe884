#pragma once
#include "engine/app/services.hpp"

#include <vector>

namespace zc::app {

// Every component type of the app, by the names content files use.
void register_components();

// The engine services the app's components require<T>().
std::vector<RequiredService> required_services();

} // namespace zc::app
