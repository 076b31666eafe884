/*
 * Exercises three string helpers: one decides whether an address may be opened, one turns a market
 * details address into its web page, and one builds a mailto address. Literal inputs are compared
 * with exact results.
 */
#include "engine/platform/address.hpp"

#include <gtest/gtest.h>

namespace zc {
namespace {

TEST(PlatformAddress, OnlyWebMailAndStoreSchemesAreAllowed) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/privacy", true},
      {"HTTP://example.com", true},
      {"mailto:someone@example.com?subject=Hi", true},
      {"market://details?id=com.zorbel.clicker", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"intent://scan/#Intent;end", false},
      {"example.com", false},
      {"://example.com", false},
      {"https://example.com/a b", false},
      {"https://example.com/\n", false},
      {"", false},
  };
  for (const auto& [address, allowed] : cases) {
    EXPECT_EQ(address_allowed(address), allowed) << address;
  }
}

TEST(PlatformAddress, MarketDetailsMapToTheWebStorePage) {
  EXPECT_EQ(web_store_address("market://details?id=com.zorbel.clicker"),
            "https://play.google.com/store/apps/details?id=com.zorbel.clicker");
  // The scheme matches in either case, and the query behind it is carried over whole, so &hl=de
  // survives.
  EXPECT_EQ(web_store_address("Market://details?id=x&hl=de"),
            "https://play.google.com/store/apps/details?id=x&hl=de");
  // Only the details form is mapped; a search address and an ordinary web address come back
  // unchanged.
  EXPECT_EQ(web_store_address("market://search?q=clicker"), "market://search?q=clicker");
  EXPECT_EQ(web_store_address("https://example.com"), "https://example.com");
}

TEST(PlatformAddress, MailtoPercentEncodesSubjectAndBody) {
  // LF, CRLF and a lone CR each become %0D%0A, and the u with umlaut is encoded as its two UTF-8
  // bytes, %C3%BC.
  EXPECT_EQ(mailto_address("", "Tips & tricks = fun?", "Line one\nZ\u00fcrich 100%\r\nend\r"),
            "mailto:?subject=Tips%20%26%20tricks%20%3D%20fun%3F"
            "&body=Line%20one%0D%0AZ%C3%BCrich%20100%25%0D%0Aend%0D%0A");
  // In the recipient + becomes %2B while @ stays, and an empty body still leaves &body= in place.
  EXPECT_EQ(mailto_address("me+zc@example.com", "a-b_c.d~e", ""),
            "mailto:me%2Bzc@example.com?subject=a-b_c.d~e&body=");
}

} // namespace
} // namespace zc
