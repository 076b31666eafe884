#pragma once
// The more-games feed document, {"Items": [{"icon", "link", "name"}, ...]}, read through the
// entries' description. A document from a server nobody vouches for: it is read off the main
// thread, its nesting is bounded as content's is, and one entry of the wrong shape costs only
// that entry.
#include "engine/core/reflect.hpp"
#include "engine/core/result.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zc::app {

// One feed entry. Members other than these three are ignored; one left out (or null) reads as no
// value, one of another type rejects the entry.
struct AppData {
  std::optional<std::string> icon;
  std::optional<std::string> link;
  std::optional<std::string> name;

  static void describe(Describer<AppData>& d);
};

struct FeedDocument {
  // A runaway document must not become thousands of buttons and downloads.
  static constexpr std::size_t kMaxEntries = 100;
  // Code points: the stores' own limit for an app's name, which is what a label shows.
  static constexpr std::size_t kMaxNameLength = 30;

  std::vector<AppData> entries;
  // For the log: the entries skipped, and those beyond the first kMaxEntries.
  std::vector<std::string> warnings;
};

// The document's entries, at most kMaxEntries, names cut to kMaxNameLength; or why `text` is no
// feed at all (not JSON, nested too deep, not an object, "Items" not a list). No "Items" (or null)
// reads as none. Any thread.
Result<FeedDocument> read_feed_document(std::string_view text);

} // namespace zc::app
