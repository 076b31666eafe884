#include "engine/net/mail_client.hpp"
#include "engine/net/mail_service.hpp"

#include "engine/core/log.hpp"
#include "tests/engine/net/mail_smtp_server.hpp"
#include "tests/support/temp_dir.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace zc::net {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::SmtpServer;
using testing::HasSubstr;

constexpr const char* kUser = "trainer";
constexpr const char* kPassword = "Pw-7f3c9e1d-secret";
constexpr const char* kWrongPassword = "Pw-0000-not-it";
constexpr auto kWait = 30s;

std::string repeat(const std::string& text, int times) {
  std::string out;
  while (times-- > 0) out += text;
  return out;
}

std::vector<json> events(const std::vector<json>& recorded, const std::string& kind) {
  std::vector<json> out;
  for (const json& event : recorded)
    if (event["event"] == kind) out.push_back(event);
  return out;
}

class MailClientTest : public testing::Test {
protected:
  // Every line logged during the test, from both threads, is free of passwords.
  void TearDown() override {
    for (const log::Line& line : log.lines()) {
      EXPECT_THAT(line.text, testing::Not(HasSubstr(kPassword)));
      EXPECT_THAT(line.text, testing::Not(HasSubstr(kWrongPassword)));
    }
  }

  MailAccount account(int port) const {
    MailAccount a;
    a.host = "127.0.0.1";
    a.port = port;
    a.username = kUser;
    a.password = kPassword;
    a.from = "trainer@zorbel.example";
    a.ca_file = test::mail_certificates().ca.string();
    a.connect_timeout = 5s;
    a.total_timeout = 20s;
    return a;
  }

  MailMessage message() const {
    return {{"", ""}, {{"owner@example.com", ""}}, "Session", "Bello: 25 clicks.\n"};
  }

  log::Capture log; // first in, last out: outlives every client of the test
  test::TempDir dir;
  SmtpServer server;
};

TEST_F(MailClientTest, DeliversTheComposedBytesOverStartTlsAfterLogin) {
  const auto& certs = test::mail_certificates();
  ASSERT_EQ(server.start(dir.path(), {kUser, kPassword, certs.server, certs.server_key}), "");
  MailMessage message{{"trainer@zorbel.example", "Zoë Trainer"},
                      {{"owner@example.com", "Ünal Öztürk"}, {"vet@example.org", ""}},
                      "Trainingsbericht für Bello: 25 Klicks, drei Übungen ✓ – großartig!",
                      "Hallo Ünal,\n.\n..zwei Punkte\nBello: " + std::string(40, '=') +
                          repeat("ä", 30) + "\nEnde mit Leerzeichen \n"};
  auto composed = compose_mail(message);
  ASSERT_TRUE(composed.ok()) << composed.error();
  const ComposedMail& mail = composed.value();

  MailClient client(account(server.port()));
  auto first = client.send(mail);
  auto second = client.send(this->message()); // From filled in from the account
  ASSERT_TRUE(first->wait_for(kWait) && second->wait_for(kWait));
  EXPECT_EQ(first->state(), SendState::sent) << first->error();
  EXPECT_EQ(second->state(), SendState::sent) << second->error();
  EXPECT_EQ(first->error(), "");
  EXPECT_EQ(first->message_id(), mail.message_id);

  auto recorded = server.stop();
  auto logins = events(recorded, "auth");
  ASSERT_EQ(logins.size(), 2u); // one connection each
  for (const json& login : logins) {
    EXPECT_EQ(login["login"], kUser);
    EXPECT_TRUE(login["success"]) << "password not accepted";
    EXPECT_TRUE(login["tls"]);
  }
  auto messages = events(recorded, "message");
  ASSERT_EQ(messages.size(), 2u);
  // The two sends run side by side, so either may arrive first.
  if (messages[0]["parsed"]["subject"] != message.subject) std::swap(messages[0], messages[1]);
  const json& got = messages[0];
  EXPECT_TRUE(got["tls"]);
  EXPECT_TRUE(got["authenticated"]);
  EXPECT_EQ(got["mail_from"], "trainer@zorbel.example");
  EXPECT_EQ(got["rcpt_tos"], json::array({"owner@example.com", "vet@example.org"}));
  // Byte for byte: libcurl dot-stuffed the "." lines once and the server took it back out.
  EXPECT_EQ(test::from_hex(got["data_hex"]), mail.data);
  // And a stock MIME reader decodes the subject, names and body back to the original.
  const json& parsed = got["parsed"];
  EXPECT_EQ(parsed["defects"], json::array());
  EXPECT_EQ(parsed["subject"], message.subject);
  EXPECT_EQ(parsed["from"], json::array({json::array({"Zoë Trainer", "trainer@zorbel.example"})}));
  EXPECT_EQ(parsed["to"], json::array({json::array({"Ünal Öztürk", "owner@example.com"}),
                                       json::array({"", "vet@example.org"})}));
  EXPECT_EQ(parsed["body"], message.body);

  EXPECT_EQ(messages[1]["mail_from"], "trainer@zorbel.example");
  EXPECT_EQ(messages[1]["parsed"]["body"], "Bello: 25 clicks.\n");
  EXPECT_TRUE(log.contains(
      log::Level::info,
      fmt::format("mail {} sent to owner@example.com, vet@example.org via 127.0.0.1:{}",
                  mail.message_id, server.port())));
}

enum class ServerTls { none, trusted_cert, cert_for_other_host };

struct Refusal {
  const char* name;
  ServerTls tls;
  bool client_has_ca;
  const char* password;
  bool login_attempted;
  const char* error;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class MailClientRefusal : public MailClientTest, public testing::WithParamInterface<Refusal> {};

// The server gets neither credentials nor mail unless it proved who it is over TLS.
TEST_P(MailClientRefusal, SendsNoCredentialsAndNoMail) {
  const Refusal& c = GetParam();
  const auto& certs = test::mail_certificates();
  SmtpServer::Options options{kUser, kPassword, {}, {}};
  if (c.tls == ServerTls::trusted_cert) options.cert = certs.server, options.key = certs.server_key;
  if (c.tls == ServerTls::cert_for_other_host)
    options.cert = certs.other, options.key = certs.other_key;
  ASSERT_EQ(server.start(dir.path(), options), "");
  MailAccount settings = account(server.port());
  if (!c.client_has_ca) settings.ca_file.clear();
  settings.password = c.password;

  MailClient client(settings);
  auto ticket = client.send(message());
  ASSERT_TRUE(ticket->wait_for(kWait));
  EXPECT_EQ(ticket->state(), SendState::failed);
  EXPECT_THAT(ticket->error(), HasSubstr(c.error));
  EXPECT_THAT(ticket->error(), testing::Not(HasSubstr(c.password)));

  auto recorded = server.stop();
  auto logins = events(recorded, "auth");
  EXPECT_EQ(!logins.empty(), c.login_attempted);
  for (const json& login : logins) EXPECT_FALSE(login["success"]);
  EXPECT_THAT(events(recorded, "message"), testing::IsEmpty());
  EXPECT_EQ(log.count(log::Level::error,
                      fmt::format("mail {} to owner@example.com via 127.0.0.1:{} failed: {}",
                                  ticket->message_id(), server.port(), ticket->error())),
            1);
}

INSTANTIATE_TEST_SUITE_P(
    , MailClientRefusal,
    testing::Values(Refusal{"UntrustedCertificate", ServerTls::trusted_cert, false, kPassword,
                            false, "certificate"},
                    Refusal{"CertificateForAnotherHost", ServerTls::cert_for_other_host, true,
                            kPassword, false, "certificate"},
                    Refusal{"NoStartTls", ServerTls::none, true, kPassword, false, "STARTTLS"},
                    Refusal{"WrongPassword", ServerTls::trusted_cert, true, kWrongPassword, true,
                            "Login denied"}),
    [](const testing::TestParamInfo<Refusal>& param) { return param.param.name; });

TEST_F(MailClientTest, SettingsOrMessagesThatCannotWorkFailAtOnce) {
  struct Case {
    std::string host;
    int port;
    std::string account_from;
    std::string to;
    std::string error;
  };
  const Case cases[] = {
      {"", 587, "trainer@zorbel.example", "owner@example.com", "no mail server host is set"},
      {"mail.example.com/evil", 587, "trainer@zorbel.example", "owner@example.com",
       R"(mail server host "mail.example.com/evil" is not a host name)"},
      {std::string("trainer:") + kPassword + "@mail.example.com", 587, "trainer@zorbel.example",
       "owner@example.com",
       R"(mail server host "trainer:***@mail.example.com" is not a host name)"},
      {"127.0.0.1", 0, "trainer@zorbel.example", "owner@example.com",
       "mail server port 0 is out of range"},
      {"127.0.0.1", 587, "trainer@zorbel.example", "not an address",
       R"(To address 1 "not an address" is not a valid mailbox)"},
      {"127.0.0.1", 587, "", "owner@example.com", R"(From address "" is not a valid mailbox)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    log.clear();
    MailAccount settings = account(587);
    settings.host = c.host;
    settings.port = c.port;
    settings.from = c.account_from;
    MailMessage mail = message();
    mail.to = {{c.to, ""}};
    MailClient client(settings);
    auto ticket = client.send(mail);
    ASSERT_TRUE(ticket->done()) << "was queued";
    EXPECT_EQ(ticket->state(), SendState::failed);
    EXPECT_THAT(ticket->error(), HasSubstr(c.error));
    EXPECT_THAT(ticket->error(), testing::Not(HasSubstr(kPassword)));
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, log::Level::error);
    EXPECT_THAT(lines[0].text, HasSubstr(ticket->error()));
  }
}

TEST_F(MailClientTest, TotalTimeoutEndsASendToASilentServer) {
  test::SilentListener silent;
  MailAccount settings = account(silent.port());
  settings.total_timeout = 300ms;
  MailClient client(settings);
  const auto began = std::chrono::steady_clock::now();
  auto ticket = client.send(message());
  ASSERT_TRUE(ticket->wait_for(kWait));
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
  EXPECT_EQ(ticket->state(), SendState::failed);
  EXPECT_THAT(ticket->error(), HasSubstr("Timeout"));
}

TEST_F(MailClientTest, DestroyingTheClientAbortsTheSendsInFlightAndFailsTheWaiting) {
  test::SilentListener silent;
  auto client = std::make_unique<MailClient>(account(silent.port()));
  std::vector<std::shared_ptr<const SendTicket>> in_flight;
  for (std::size_t i = 0; i < MailClient::kMaxSends; ++i)
    in_flight.push_back(client->send(message()));
  auto waiting = client->send(message());
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(in_flight[0]->done());

  const auto began = std::chrono::steady_clock::now();
  client.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
  for (const auto& ticket : in_flight) {
    ASSERT_TRUE(ticket->done());
    EXPECT_EQ(ticket->state(), SendState::failed);
    EXPECT_EQ(ticket->error(), "the mail client shut down while sending");
  }
  ASSERT_TRUE(waiting->done());
  EXPECT_EQ(waiting->state(), SendState::failed);
  EXPECT_EQ(waiting->error(), "the mail client shut down before sending");
}

// Polls `done` for up to kWait.
bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST_F(MailClientTest, ASendTheServerStallsHoldsBackNoOther) {
  const auto& certs = test::mail_certificates();
  // The first connection, whichever send makes it, is taken and never answered.
  ASSERT_EQ(server.start(dir.path(), {kUser, kPassword, certs.server, certs.server_key, 1}), "");
  MailAccount settings = account(server.port());
  settings.connect_timeout = settings.total_timeout = kWait; // the held send outlasts the wait
  MailClient client(settings);
  const std::shared_ptr<const SendTicket> sends[] = {client.send(message()),
                                                     client.send(message())};

  ASSERT_TRUE(eventually([&] { return sends[0]->done() || sends[1]->done(); }));
  const bool first_went = sends[0]->done();
  EXPECT_EQ(sends[first_went ? 0 : 1]->state(), SendState::sent)
      << sends[first_went ? 0 : 1]->error();
  EXPECT_FALSE(sends[first_went ? 1 : 0]->done()) << "the stalled send ended too";
  EXPECT_THAT(events(server.recorded(), "message"), testing::SizeIs(1));
}

TEST_F(MailClientTest, AtMostFourSendsAtOnceAndSixtyFourWaiting) {
  const auto& certs = test::mail_certificates();
  ASSERT_EQ(server.start(dir.path(), {kUser, kPassword, certs.server, certs.server_key,
                                      static_cast<int>(MailClient::kMaxSends)}),
            "");
  MailAccount settings = account(server.port());
  settings.total_timeout = 3s; // the held sends end then, and the waiting one goes
  MailClient client(settings);
  std::vector<std::shared_ptr<const SendTicket>> held;
  for (std::size_t i = 0; i < MailClient::kMaxSends; ++i) held.push_back(client.send(message()));
  auto fifth = client.send(message());

  ASSERT_TRUE(eventually([&] { return events(server.recorded(), "held").size() == held.size(); }));
  std::this_thread::sleep_for(300ms); // a fifth connection would be served by now
  EXPECT_FALSE(fifth->done());
  EXPECT_THAT(events(server.recorded(), "auth"), testing::IsEmpty());

  ASSERT_TRUE(fifth->wait_for(kWait));
  EXPECT_EQ(fifth->state(), SendState::sent) << fifth->error();
  for (const auto& ticket : held) {
    ASSERT_TRUE(ticket->done());
    EXPECT_THAT(ticket->error(), HasSubstr("Timeout"));
  }
  EXPECT_THAT(events(server.stop(), "held"), testing::SizeIs(MailClient::kMaxSends));

  // Past the sends in flight and those waiting, a send fails at once.
  test::SilentListener silent;
  MailClient stalled(account(silent.port()));
  std::vector<std::shared_ptr<const SendTicket>> accepted;
  for (std::size_t i = 0; i < MailClient::kMaxSends + MailClient::kMaxWaiting; ++i) {
    accepted.push_back(stalled.send(message()));
    EXPECT_FALSE(accepted.back()->done()) << i;
  }
  log.clear();
  auto refused = stalled.send(message());
  ASSERT_TRUE(refused->done());
  EXPECT_EQ(refused->error(), "64 mails are already waiting to be sent");
  EXPECT_EQ(log.count(log::Level::error, fmt::format("mail {} to owner@example.com not sent: {}",
                                                     refused->message_id(), refused->error())),
            1);
}

// The service the app hands its mail to: what the end of the run does with sends in flight.
TEST_F(MailClientTest, TheEndOfTheRunGivesSendsInFlightThreeSecondsThenAbortsThem) {
  struct Case {
    const char* name;
    int held;
    std::size_t sends;
    std::chrono::milliseconds at_least;
    std::chrono::milliseconds at_most;
  };
  const Case cases[] = {
      {"a send just handed over goes out", 0, 1, 0ms, 2500ms},
      {"one the server stalls is aborted after 3 s", 1, 2, 2900ms, 5000ms},
  };
  const auto& certs = test::mail_certificates();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    ASSERT_EQ(server.start(dir.path(), {kUser, kPassword, certs.server, certs.server_key, c.held}),
              "");
    MailMessage filled = message();
    filled.from.address = "trainer@zorbel.example";
    auto service = std::make_unique<MailService>();
    std::vector<std::shared_ptr<const SendTicket>> sends;
    for (std::size_t i = 0; i < c.sends; ++i)
      sends.push_back(service->send(account(server.port()), compose_mail(filled).value()));

    const auto began = std::chrono::steady_clock::now();
    service.reset();
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_GE(took, c.at_least);
    EXPECT_LE(took, c.at_most);
    const auto sent = std::count_if(sends.begin(), sends.end(), [](const auto& ticket) {
      return ticket->state() == SendState::sent;
    });
    EXPECT_EQ(sent, 1);
    EXPECT_THAT(events(server.stop(), "message"), testing::SizeIs(1));
    for (const auto& ticket : sends) {
      ASSERT_TRUE(ticket->done());
      if (ticket->state() == SendState::failed) {
        EXPECT_EQ(ticket->error(), "the mail client shut down while sending");
      }
    }
    EXPECT_EQ(log.count(log::Level::warning,
                        "mail: 1 send(s) not finished 3 s after the end of the run; aborted"),
              c.held);
  }
}

// Also for an account that logs no outcome: a send that cannot go anywhere is one line.
TEST_F(MailClientTest, AnAccountWithoutAHostSaysSoOnceAndSendsNothing) {
  MailMessage filled = message();
  filled.from.address = "trainer@zorbel.example";
  MailAccount settings = account(587);
  settings.host.clear();
  settings.log_outcome = false;
  MailService service;
  auto ticket = service.send(settings, compose_mail(filled).value());
  ASSERT_TRUE(ticket->done()) << "was queued";
  EXPECT_EQ(ticket->error(), "no mail server host is set");
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, log::Level::error);
  EXPECT_EQ(lines[0].text, fmt::format("mail {} to owner@example.com not sent: no mail server "
                                       "host is set",
                                       ticket->message_id()));
  EXPECT_EQ(service.in_flight(), 0u);
}

} // namespace
} // namespace zc::net
