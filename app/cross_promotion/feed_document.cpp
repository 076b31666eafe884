/*
 * Parses the feed text, then loads its entries one by one. A fault in the document as a whole
 * returns an error, while a fault in one entry becomes a warning and the loop goes on.
 */
#include "app/cross_promotion/feed_document.hpp"

#include "engine/core/describer_impl.hpp"
#include "engine/core/text_file.hpp"
#include "engine/ui/utf8.hpp"

#include <fmt/core.h>

#include <algorithm>

namespace zc::app {

void AppData::describe(Describer<AppData>& d) {
  d.field("icon", &AppData::icon).field("link", &AppData::link).field("name", &AppData::name);
}

Result<FeedDocument> read_feed_document(std::string_view text) {
  Json json;
  JsonFailure failure;
  if (!parse_json_text(text, json, &failure)) return Error{failure.message};
  if (!json.is_object()) return Error{"the document is not a JSON object"};
  FeedDocument feed;
  const auto items = json.find("Items");
  if (items == json.end() || items->is_null()) return feed;
  if (!items->is_array()) return Error{"\"Items\" is " + json_kind(*items) + ", not a list"};
  if (items->size() > FeedDocument::kMaxEntries) {
    feed.warnings.push_back(
        fmt::format("{} entries, keeping the first {}", items->size(), FeedDocument::kMaxEntries));
  }
  // Another program's document: members it adds are none of ours.
  PlainContext context(UnknownFields::ignore);
  // The cap counts list positions, not accepted entries: of 150 items with 2 bad ones among the
  // first 100, 98 are kept.
  const std::size_t count = std::min(items->size(), FeedDocument::kMaxEntries);
  feed.entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Fresh for each pass, so a load that throws halfway leaves nothing behind for the next entry.
    AppData entry;
    try {
      load_value(entry, (*items)[i], context);
    } catch (const ContentError& e) {
      feed.warnings.push_back(
          fmt::format("skipping entry {}: {}{}", i,
                      e.field.empty() ? "" : "field '" + e.field + "': ", e.detail()));
      // Later entries move up: if item 1 is skipped, item 2 lands at entries[1], while warnings
      // keep the document's zero-based index.
      continue;
    }
    if (entry.name)
      entry.name = std::string(utf8::truncate(*entry.name, FeedDocument::kMaxNameLength));
    feed.entries.push_back(std::move(entry));
  }
  return feed;
}

} // namespace zc::app
