/*
 * Keeps the throw in one place for all callers.
 */
#include "engine/core/content_error.hpp"

namespace zc {

void content_fail(const std::string& detail) { throw ContentError(detail); }

} // namespace zc
