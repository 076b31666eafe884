#pragma once
#include "engine/core/reflect.hpp"

namespace zc {

class Runtime;
class Prefs;

// Every live object in hierarchy order with its components' described fields, and every stored
// preference.
Json dump_scene(const Runtime& runtime, const Prefs* prefs);

} // namespace zc
