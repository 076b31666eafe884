#pragma once
#include "engine/app/options.hpp"

namespace zc {
class Runtime;
class AssetDatabase;
} // namespace zc

namespace zc::app {

// The authoring aids the command line asks for: --fps adds the frame-rate overlay, --compose N
// lays store screenshot N over the app. Both survive scene changes. Throws ContentError.
void add_authoring_aids(Runtime& runtime, AssetDatabase& assets, const Options& options);

} // namespace zc::app
