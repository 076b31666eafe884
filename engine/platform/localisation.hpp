#pragma once
// Interface text by key, in one language with English behind it. Tables are flat JSON objects of
// UTF-8 strings, one file per language: <content>/localisation/<Language>.json ("German.json").
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace zc {

class Localisation {
public:
  // No tables: every lookup returns its key.
  Localisation() = default;

  // Loads English and, unless it is English, `language`. A missing table is logged and left out
  // (there is always the key to show); a malformed one throws ContentError naming the file and
  // the key.
  static Localisation load(const std::filesystem::path& content_dir, std::string language);

  const std::string& language() const { return language_; }
  // The text in the language, else in English, else the key itself; a key found in neither table
  // is logged as a warning once.
  std::string text(std::string_view key) const;
  bool has(std::string_view key) const;

private:
  using Table = std::map<std::string, std::string, std::less<>>;

  std::string language_ = "English";
  Table primary_;
  Table english_;
  mutable std::set<std::string, std::less<>> reported_;
};

} // namespace zc
