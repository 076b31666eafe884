#pragma once
// System language as an English language name ("German"), the name the string tables go by.
#include <string>
#include <string_view>
#include <vector>

namespace zc {

// The language of an ISO 639-1 locale code, region and script ignored ("de", "de_AT", "pt-BR",
// "zh-Hans-CN"; any case); "Unknown" when the code is not in the table.
std::string language_name(std::string_view locale);

// The first preferred locale's language. With no locales at all (SDL has no answer on some
// systems) it is "English", the language the app is written in, rather than "Unknown".
std::string language_from_locales(const std::vector<std::string>& locales);

} // namespace zc
