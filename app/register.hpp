#pragma once

namespace zc::app {

// Every component type of the app, by the names content files use.
void register_components();

} // namespace zc::app
