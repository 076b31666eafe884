/*
 * Maps locale codes to English language names through a fixed table, searched from start to end.
 * language_from_locales() hands just the first locale to language_name(), so a later, known one
 * does not replace an unknown first.
 */
#include "engine/platform/language.hpp"

#include <algorithm>
#include <utility>

namespace zc {
namespace {

// Includes the retired codes some older systems still report (iw, in, ji).
constexpr std::pair<std::string_view, std::string_view> kLanguages[] = {
    {"af", "Afrikaans"},  {"am", "Amharic"},   {"ar", "Arabic"},     {"az", "Azerbaijani"},
    {"be", "Belarusian"}, {"bg", "Bulgarian"}, {"bn", "Bengali"},    {"bs", "Bosnian"},
    {"ca", "Catalan"},    {"cs", "Czech"},     {"cy", "Welsh"},      {"da", "Danish"},
    {"de", "German"},     {"el", "Greek"},     {"en", "English"},    {"es", "Spanish"},
    {"et", "Estonian"},   {"eu", "Basque"},    {"fa", "Persian"},    {"fi", "Finnish"},
    {"fo", "Faroese"},    {"fr", "French"},    {"ga", "Irish"},      {"gl", "Galician"},
    {"gu", "Gujarati"},   {"he", "Hebrew"},    {"hi", "Hindi"},      {"hr", "Croatian"},
    {"hu", "Hungarian"},  {"hy", "Armenian"},  {"id", "Indonesian"}, {"in", "Indonesian"},
    {"is", "Icelandic"},  {"it", "Italian"},   {"iw", "Hebrew"},     {"ja", "Japanese"},
    {"ji", "Yiddish"},    {"ka", "Georgian"},  {"kk", "Kazakh"},     {"km", "Khmer"},
    {"kn", "Kannada"},    {"ko", "Korean"},    {"lt", "Lithuanian"}, {"lv", "Latvian"},
    {"mk", "Macedonian"}, {"ml", "Malayalam"}, {"mn", "Mongolian"},  {"mr", "Marathi"},
    {"ms", "Malay"},      {"nb", "Norwegian"}, {"ne", "Nepali"},     {"nl", "Dutch"},
    {"nn", "Norwegian"},  {"no", "Norwegian"}, {"pa", "Punjabi"},    {"pl", "Polish"},
    {"pt", "Portuguese"}, {"ro", "Romanian"},  {"ru", "Russian"},    {"sk", "Slovak"},
    {"sl", "Slovenian"},  {"sq", "Albanian"},  {"sr", "Serbian"},    {"sv", "Swedish"},
    {"sw", "Swahili"},    {"ta", "Tamil"},     {"te", "Telugu"},     {"th", "Thai"},
    {"tr", "Turkish"},    {"uk", "Ukrainian"}, {"ur", "Urdu"},       {"vi", "Vietnamese"},
    {"zh", "Chinese"},
};

} // namespace

std::string language_name(std::string_view locale) {
  // Cuts at the first separator: "pt-BR" gives "pt" and "de_AT.UTF-8" gives "de". Without a
  // separator the whole text is the code.
  const std::string_view code = locale.substr(0, locale.find_first_of("_-.@"));
  std::string lower(code);
  // Folds ASCII letters only and by hand, so the process locale cannot change the result as it
  // could with tolower().
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  for (const auto& [iso, name] : kLanguages) {
    // The code has to match in full: "deu" does not find "de", and like an empty locale it ends as
    // "Unknown".
    if (iso == lower) return std::string(name);
  }
  return "Unknown";
}

std::string language_from_locales(const std::vector<std::string>& locales) {
  // An empty list gives "English", while a list whose first entry is not in the table gives
  // "Unknown".
  return locales.empty() ? std::string("English") : language_name(locales.front());
}

} // namespace zc
