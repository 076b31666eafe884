#pragma once
// The JSON value, declared only: enough for signatures that take or give one.
#include <nlohmann/json_fwd.hpp>

namespace zc {

using Json = nlohmann::json;

} // namespace zc
