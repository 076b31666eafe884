/*
 * Refuses every lookup by throwing: content_fail does not come back, so neither function returns a
 * value.
 */
#include "engine/core/load_context.hpp"

#include "engine/core/content_error.hpp"

namespace zc {

RefTarget PlainContext::resolve(const std::string&) { content_fail("references are not allowed"); }

LoadedAsset PlainContext::load_asset(std::type_index, const std::string&, RecordDecoder) {
  content_fail("assets are not allowed");
}

} // namespace zc
