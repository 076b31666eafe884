#include "engine/net/mail_message.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zc::net {
namespace {

using namespace std::chrono;

// Thu, 13 Feb 2025 14:03:07 UTC
const system_clock::time_point kDate = system_clock::from_time_t(1739455387);

MailMessage message_to(std::vector<Mailbox> to) {
  return {{"trainer@zorbel.example", ""}, std::move(to), "Session", "Body"};
}

std::string head_of(const ComposedMail& mail) {
  return mail.data.substr(0, mail.data.find("\r\n\r\n") + 2);
}
std::string body_of(const ComposedMail& mail) {
  return mail.data.substr(mail.data.find("\r\n\r\n") + 4);
}

// The header field starting with `name`, folding line breaks included.
std::string field(const ComposedMail& mail, const std::string& name) {
  std::string head = "\r\n" + head_of(mail);
  auto start = head.find("\r\n" + name + ":");
  if (start == std::string::npos) return "<missing>";
  auto end = start + 2;
  do end = head.find("\r\n", end + 1);
  while (head[end + 2] == ' ' || head[end + 2] == '\t');
  return head.substr(start + 2, end - start - 2);
}

TEST(MailAddress, AcceptsMailboxesAndNamesTheOneItRejects) {
  struct Case {
    std::string address;
    std::string shown; // as the error names it; empty when the address is valid
  };
  const Case cases[] = {
      {"owner@example.com", ""},
      {"first.last+clicker@sub.example.co.uk", ""},
      {"o'brien@example.ie", ""},
      {"trainer@localhost", ""},
      {"", R"("")"},
      {"plainaddress", R"("plainaddress")"},
      {"@example.com", R"("@example.com")"},
      {"owner@", R"("owner@")"},
      {"two words@example.com", R"("two words@example.com")"},
      {"owner@exam ple.com", R"("owner@exam ple.com")"},
      {"<owner@example.com>", R"("<owner@example.com>")"},
      {"owner@example.com\r\nBcc: evil@example.com",
       R"("owner@example.com\r\nBcc: evil@example.com")"},
      {"a@b@example.com", R"("a@b@example.com")"},
      {".owner@example.com", R"(".owner@example.com")"},
      {"own..er@example.com", R"("own..er@example.com")"},
      {"owner@-example.com", R"("owner@-example.com")"},
      {"owner@example..com", R"("owner@example..com")"},
      {"owner@example.com.", R"("owner@example.com.")"},
      {"own,er@example.com", R"("own,er@example.com")"},
      {"üser@example.com", "\"üser@example.com\""},
      {std::string(65, 'a') + "@example.com", '"' + std::string(65, 'a') + "@example.com\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const bool valid = c.shown.empty();
    EXPECT_EQ(is_valid_mail_address(c.address), valid);
    auto mail = compose_mail(message_to({{"owner@example.com", ""}, {c.address, ""}}), kDate);
    ASSERT_EQ(mail.ok(), valid);
    if (!valid) {
      EXPECT_THAT(mail.error(), testing::StartsWith("To address 2 " + c.shown + " is not"));
    }
  }
  auto bad_from = compose_mail({{"nobody", ""}, {{"owner@example.com", ""}}, "", ""}, kDate);
  ASSERT_FALSE(bad_from.ok());
  EXPECT_THAT(bad_from.error(), testing::StartsWith(R"(From address "nobody" is not)"));
  EXPECT_FALSE(compose_mail(message_to({}), kDate).ok());
}

TEST(MailCompose, WritesTheHeaderBlockAndEnvelope) {
  MailMessage message{{"trainer@zorbel.example", "Zorbel Clicker"},
                      {{"owner@example.com", "Ann \"Boss\" Lee"}, {"vet@example.org", ""}},
                      "Session done",
                      "Bello: 25 clicks."};
  auto mail = compose_mail(message, kDate);
  ASSERT_TRUE(mail.ok()) << mail.error();
  const ComposedMail& m = mail.value();

  EXPECT_EQ(m.sender, "trainer@zorbel.example");
  EXPECT_EQ(m.recipients, (std::vector<std::string>{"owner@example.com", "vet@example.org"}));
  EXPECT_THAT(m.message_id, testing::MatchesRegex("<[0-9a-f]+\\.[0-9a-f]+@zorbel\\.example>"));
  const std::string expected_head =
      "Date: Thu, 13 Feb 2025 14:03:07 +0000\r\n"
      "From: \"Zorbel Clicker\" <trainer@zorbel.example>\r\n"
      "To: \"Ann \\\"Boss\\\" Lee\" <owner@example.com>, vet@example.org\r\n"
      "Subject: Session done\r\n"
      "Message-ID: " +
      m.message_id +
      "\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: text/plain; charset=UTF-8\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n";
  EXPECT_EQ(head_of(m), expected_head);
  EXPECT_EQ(body_of(m), "Bello: 25 clicks.\r\n");

  auto again = compose_mail(message, kDate);
  EXPECT_NE(again.value().message_id, m.message_id);
}

TEST(MailCompose, EncodesAndFoldsSubjectsAndNames) {
  struct Case {
    std::string subject;
    std::string header;
  };
  const Case cases[] = {
      {"Session done", "Subject: Session done"},
      {"", "Subject:"},
      {"Übung", "Subject: =?UTF-8?B?w5xidW5n?="},
      {"\xFF", "Subject: =?UTF-8?B?77+9?="},
      // Would read as an encoded word if left alone.
      {"=?UTF-8?B?Zm9v?=", "Subject: =?UTF-8?B?PT9VVEYtOD9CP1ptOXY/PQ==?="},
      {"Today's session: twenty clicks for sit, fifteen for down, ten for stay and five "
       "recalls in the park",
       "Subject: Today's session: twenty clicks for sit, fifteen for down, ten for\r\n"
       " stay and five recalls in the park"},
      // 73 bytes: split into whole characters, one encoded word a line.
      {"Trainingsbericht für Bello: 25 Klicks, drei Übungen ✓ – großartig!",
       "Subject: =?UTF-8?B?VHJhaW5pbmdzYmVyaWNodCBmw7xyIEJlbGxvOiAyNSBLbGlja3MsIGRy?=\r\n"
       " =?UTF-8?B?ZWkgw5xidW5nZW4g4pyTIOKAkyBncm/Dn2FydGlnIQ==?="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subject);
    MailMessage message = message_to({{"owner@example.com", ""}});
    message.subject = c.subject;
    auto mail = compose_mail(message, kDate);
    ASSERT_TRUE(mail.ok()) << mail.error();
    EXPECT_EQ(field(mail.value(), "Subject"), c.header);
  }

  MailMessage named = message_to({{"owner@example.com", "Ünal"}});
  named.from.name = "Zoë Trainer";
  auto mail = compose_mail(named, kDate);
  ASSERT_TRUE(mail.ok()) << mail.error();
  EXPECT_EQ(field(mail.value(), "From"),
            "From: =?UTF-8?B?Wm/DqyBUcmFpbmVy?= <trainer@zorbel.example>");
  EXPECT_EQ(field(mail.value(), "To"), "To: =?UTF-8?B?w5xuYWw=?= <owner@example.com>");
}

TEST(MailCompose, BodyIsQuotedPrintableWithCrlfLines) {
  struct Case {
    std::string body;
    std::string encoded;
  };
  const Case cases[] = {
      {"", ""},
      {"one\ntwo\r\nthree\rfour", "one\r\ntwo\r\nthree\r\nfour\r\n"},
      {"ends with a break\n\n", "ends with a break\r\n\r\n"},
      {"café = 3€", "caf=C3=A9 =3D 3=E2=82=AC\r\n"},
      {"trailing \t\nspace ", "trailing =09\r\nspace=20\r\n"},
      {"bad \xC3(", "bad =EF=BF=BD(\r\n"},
      // libcurl dot-stuffs on the wire; doing it here as well would double the dots.
      {".\n..two\n.end", ".\r\n..two\r\n.end\r\n"},
      {std::string(80, 'a'), std::string(75, 'a') + "=\r\n" + std::string(5, 'a') + "\r\n"},
      // A soft break never splits an escape.
      {std::string(74, 'a') + "é", std::string(74, 'a') + "=\r\n=C3=A9\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    MailMessage message = message_to({{"owner@example.com", ""}});
    message.body = c.body;
    auto mail = compose_mail(message, kDate);
    ASSERT_TRUE(mail.ok()) << mail.error();
    EXPECT_EQ(body_of(mail.value()), c.encoded);
  }
}

TEST(MailCompose, LineBreaksInSubjectAndNamesAddNoHeaders) {
  MailMessage message{{"trainer@zorbel.example", "Eve\nBcc: evil@example.com"},
                      {{"owner@example.com", "Ann\r\n\r\nInjected body"}},
                      "Hi\r\nBcc: evil@example.com\r\n",
                      "Real body"};
  auto mail = compose_mail(message, kDate);
  ASSERT_TRUE(mail.ok()) << mail.error();

  std::vector<std::string> names;
  std::string head = head_of(mail.value());
  for (std::size_t at = 0; at < head.size(); at = head.find("\r\n", at) + 2)
    if (head[at] != ' ') names.push_back(head.substr(at, head.find(':', at) - at));
  EXPECT_EQ(names,
            (std::vector<std::string>{"Date", "From", "To", "Subject", "Message-ID", "MIME-Version",
                                      "Content-Type", "Content-Transfer-Encoding"}));
  EXPECT_EQ(field(mail.value(), "Subject"), "Subject: Hi Bcc: evil@example.com");
  EXPECT_EQ(field(mail.value(), "From"),
            "From: \"Eve Bcc: evil@example.com\" <trainer@zorbel.example>");
  EXPECT_EQ(field(mail.value(), "To"), "To: \"Ann Injected body\" <owner@example.com>");
  EXPECT_EQ(body_of(mail.value()), "Real body\r\n");
}

} // namespace
} // namespace zc::net
