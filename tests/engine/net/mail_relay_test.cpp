// Mail through the local stack's relay, as the web build sends it: the real client, the stack's
// settings for the web, the relay and its SMTP server with STARTTLS.
#include "engine/net/mail_client.hpp"

#include "engine/core/log.hpp"
#include "engine/platform/settings.hpp"
#include "tests/engine/net/mail_smtp_server.hpp"
#include "tests/support/local_services.hpp"
#include "tests/support/ports.hpp"
#include "tests/support/temp_dir.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace zc::net {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::HasSubstr;

constexpr auto kWait = 30s;

class MailRelayTest : public testing::Test {
protected:
  // The stack's file for the web build, over the defaults, with no variable of the environment.
  Settings web_settings(const std::function<void(json&)>& change = {}) {
    json doc = json::parse(std::ifstream(stack.state()["webSettings"].get<std::string>()));
    if (change) change(doc);
    const auto file = dir.path() / "settings.json";
    std::ofstream(file) << doc.dump();
    auto loaded = load_settings(std::string(ZC_SOURCE_DIR) + "/content/settings.json", file,
                                [](const char*) { return std::nullopt; });
    if (!loaded) throw std::runtime_error(loaded.error());
    return *loaded;
  }

  MailMessage message(const std::string& to) const {
    return {{"", "Zoë Trainer"},
            {{to, "Feedback"}},
            "Feedback für\r\nBello: 5 ★",
            "Der Klick ist zu leise.\nZweite Zeile.\n"};
  }

  std::string feedback_to() const { return stack.state()["mail"]["feedbackTo"]; }

  log::Capture log; // first in, last out: outlives every client of the test
  test::TempDir dir;
  test::TempDir stack_dir;
  test::LocalServices stack{stack_dir.path()};
};

TEST_F(MailRelayTest, TheMessageArrivesThroughTheRelayWhichAloneHoldsTheAccount) {
  const Settings settings = web_settings();
  ASSERT_THAT(settings.mail.relay_url, HasSubstr("/mail"));
  EXPECT_EQ(settings.mail.host, "");
  EXPECT_EQ(settings.mail.username, "");
  EXPECT_EQ(settings.mail.password, "");
  const json& account = stack.state()["mail"];

  MailClient client(settings.mail);
  auto ticket = client.send(message(feedback_to()));
  ASSERT_TRUE(ticket->wait_for(kWait));
  ASSERT_EQ(ticket->state(), SendState::sent) << ticket->error();
  EXPECT_TRUE(
      log.contains(log::Level::info, fmt::format("mail {} sent to {} via {}", ticket->message_id(),
                                                 feedback_to(), settings.mail.relay_url)));

  const auto relayed = stack.requests("mailRelay");
  ASSERT_EQ(relayed.size(), 1u);
  EXPECT_EQ(relayed[0]["status"], 202);
  EXPECT_EQ(relayed[0]["headers"]["Content-Type"], "application/json");
  EXPECT_EQ(relayed[0]["summary"]["messageId"], ticket->message_id());
  const auto smtp = stack.requests("smtp");
  ASSERT_FALSE(smtp.empty());
  const json& mail = smtp.back()["summary"];
  EXPECT_EQ(smtp.back()["method"], "DATA");
  EXPECT_TRUE(mail["tls"].get<bool>() && mail["authenticated"].get<bool>());
  EXPECT_EQ(mail["mailFrom"], account["from"]);
  EXPECT_EQ(mail["rcptTos"], json::array({feedback_to()}));
  EXPECT_EQ(mail["from"], json::parse(R"([["Zoë Trainer", "clicker@zorbel.example"]])"));
  EXPECT_EQ(mail["to"], json::array({json::array({"Feedback", feedback_to()})}));
  EXPECT_EQ(mail["subject"], "Feedback für Bello: 5 ★") << "one line, as the composer makes it";
  EXPECT_EQ(mail["body"], "Der Klick ist zu leise.\nZweite Zeile.\n");
  EXPECT_EQ(mail["defects"], json::array());
}

TEST_F(MailRelayTest, ASendTheRelayDoesNotTakeFailsWithOneLineNamingWhy) {
  struct Case {
    std::string name;
    std::function<void(json&)> change;
    std::string to; // empty: the feedback address
    std::string error;
    bool at_once; // refused before any connection
  };
  const std::string closed = fmt::format("http://127.0.0.1:{}/mail", test::closed_loopback_port());
  const Case cases[] = {
      {"a recipient the relay refuses",
       {},
       "anyone@example.com",
       "the mail relay answered HTTP 403",
       false},
      {"the relay is down", [&](json& s) { s["mail"]["relayUrl"] = closed; }, "",
       "the mail relay is unreachable: ", false},
      {"no relay and no mail server (the web build's settings without the relay)",
       [](json& s) { s["mail"].erase("relayUrl"); }, "", "no mail server host is set", true},
      {"a relay address of another scheme",
       [](json& s) { s["mail"]["relayUrl"] = "smtp://127.0.0.1/mail"; }, "",
       R"(mail relay address "smtp://127.0.0.1/mail" is not an http(s) address)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    const std::size_t smtp_before = stack.requests("smtp").size();
    const std::size_t relay_before = stack.requests("mailRelay").size();
    const Settings settings = web_settings(c.change);
    MailClient client(settings.mail);
    const std::string to = c.to.empty() ? feedback_to() : c.to;
    auto ticket = client.send(message(to));
    EXPECT_EQ(ticket->done(), c.at_once);
    ASSERT_TRUE(ticket->wait_for(kWait));
    EXPECT_EQ(ticket->state(), SendState::failed);
    EXPECT_THAT(ticket->error(), HasSubstr(c.error));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, log::Level::error);
    EXPECT_THAT(lines[0].text, HasSubstr(ticket->error()));
    EXPECT_THAT(lines[0].text, testing::Not(HasSubstr("feedback addresses only")))
        << "the relay's answer is not repeated";
    EXPECT_EQ(stack.requests("smtp").size(), smtp_before) << "a mail went out";
    if (c.at_once) {
      EXPECT_EQ(stack.requests("mailRelay").size(), relay_before);
    }
  }
}

TEST_F(MailRelayTest, DestroyingTheClientEndsASendToARelayThatNeverAnswers) {
  test::SilentListener silent;
  const Settings settings = web_settings([&](json& s) {
    s["mail"]["relayUrl"] = fmt::format("http://127.0.0.1:{}/mail", silent.port());
  });
  auto client = std::make_unique<MailClient>(settings.mail);
  auto ticket = client->send(message(feedback_to()));
  std::this_thread::sleep_for(200ms);
  ASSERT_FALSE(ticket->done());
  const auto began = std::chrono::steady_clock::now();
  client.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
  ASSERT_TRUE(ticket->done());
  EXPECT_EQ(ticket->error(), "the mail client shut down while sending");
}

} // namespace
} // namespace zc::net
