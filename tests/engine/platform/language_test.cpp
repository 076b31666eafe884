/*
 * Compares locale codes with the English language names they should give, and checks which entry
 * of a preference list decides the system language.
 */
#include "engine/platform/language.hpp"

#include <gtest/gtest.h>

namespace zc {
namespace {

TEST(PlatformLanguage, NamesLocaleCodesIgnoringRegionScriptAndCase) {
  // The language part alone decides: zh-Hans-CN gives Chinese, while deu is not shortened to de.
  const std::pair<const char*, const char*> cases[] = {
      {"en", "English"},         {"de", "German"},           {"de_AT", "German"},
      {"DE-ch", "German"},       {"fr_CA", "French"},        {"pt-BR", "Portuguese"},
      {"zh-Hans-CN", "Chinese"}, {"en_US.UTF-8", "English"}, {"nb_NO", "Norwegian"},
      {"iw", "Hebrew"},          {"xx", "Unknown"},          {"deu", "Unknown"},
      {"", "Unknown"},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(language_name(code), name) << code;
}

TEST(PlatformLanguage, SystemLanguageIsTheFirstPreferenceAndEnglishWithoutAny) {
  EXPECT_EQ(language_from_locales({"de_AT", "en"}), "German");
  // An unrecognised first preference gives Unknown; the list is not searched on for German.
  EXPECT_EQ(language_from_locales({"xx", "de"}), "Unknown");
  EXPECT_EQ(language_from_locales({}), "English");
}

} // namespace
} // namespace zc
