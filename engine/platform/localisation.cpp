/*
 * Loads string tables from JSON and looks texts up by key, first in the chosen language, then in
 * English, and finally falls back to the key itself. A missing table is only logged, but a
 * malformed one makes load() throw.
 */
#include "engine/platform/localisation.hpp"

#include "engine/core/content_error.hpp"
#include "engine/core/log.hpp"
#include "engine/core/text_file.hpp"

#include <nlohmann/json.hpp>

#include <system_error>

namespace zc {
namespace {

constexpr const char* kEnglish = "English";

// Empty when the file does not exist.
std::map<std::string, std::string, std::less<>> read_table(const std::filesystem::path& content,
                                                           const std::string& language) {
  const std::string rel = "localisation/" + language + ".json";
  std::error_code ec;
  // With ec passed, a failed check does not throw; it returns false and counts as a missing table.
  if (!std::filesystem::exists(content / rel, ec)) {
    // Most languages have no table of their own; only a missing English one is a fault.
    if (language == kEnglish) {
      log::warning("no string table {} in {}", rel, content.string());
    } else {
      log::info("no string table {}; text falls back to {}", rel, kEnglish);
    }
    return {};
  }
  // Throws in every case, so the code after a failed check can rely on the value it tested.
  auto fail = [&rel](const std::string& detail, const std::string& key) {
    ContentError e(detail);
    e.file = rel;
    e.field = key;
    throw e;
  };
  auto text = read_text_file(content / rel);
  if (!text) fail(text.error(), "");
  nlohmann::json json;
  JsonFailure failure;
  if (!parse_json_text(*text, json, &failure)) fail("invalid JSON: " + failure.message, "");
  if (!json.is_object()) fail("expected an object of \"key\": \"text\" pairs", "");
  std::map<std::string, std::string, std::less<>> table;
  for (const auto& [key, value] : json.items()) {
    if (!value.is_string()) fail("expected a string", key);
    table.emplace(key, value.get<std::string>());
  }
  return table;
}

} // namespace

Localisation Localisation::load(const std::filesystem::path& content_dir, std::string language) {
  Localisation result;
  result.english_ = read_table(content_dir, kEnglish);
  // For English primary_ stays empty, which avoids reading the same file twice.
  if (language != kEnglish) result.primary_ = read_table(content_dir, language);
  result.language_ = std::move(language);
  return result;
}

std::string Localisation::text(std::string_view key) const {
  // An empty string in the table counts as a text and does not fall back to English.
  if (auto it = primary_.find(key); it != primary_.end()) return it->second;
  if (auto it = english_.find(key); it != english_.end()) return it->second;
  // The insertion succeeds only the first time, so each missing key is logged once per table.
  if (reported_.emplace(key).second) {
    log::warning("no text for '{}' in {} or {}", key, language_, kEnglish);
  }
  return std::string(key);
}

// Unlike text(), a miss here is not logged.
bool Localisation::has(std::string_view key) const {
  return primary_.contains(key) || english_.contains(key);
}

} // namespace zc
