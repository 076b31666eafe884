// The more-games feed document: any body gives at most 100 entries with names of at most 30 code
// points, or an error, and never throws.
#include "app/cross_promotion/feed_document.hpp"
#include "engine/ui/utf8.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zc::fuzz::quiet_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using zc::app::FeedDocument;
  const auto feed = zc::app::read_feed_document(zc::fuzz::text_of(data, size));
  if (!feed) return 0;
  if (feed->entries.size() > FeedDocument::kMaxEntries) std::abort();
  for (const auto& entry : feed->entries) {
    if (entry.name && zc::utf8::count(*entry.name) > FeedDocument::kMaxNameLength) std::abort();
  }
  return 0;
}
