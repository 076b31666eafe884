// The real binary against the local service stack: a rating of two stars, a message typed through
// the scripted keyboard, and the mail that arrives at the stack's SMTP server.
#include "tests/support/local_services.hpp"
#include "tests/support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace zc::test {
namespace {

using nlohmann::json;
using testing::HasSubstr;
using testing::Not;

// The mail frames the message with this line of 58 dashes above and below, and the expected end of
// the body is rebuilt from it.
const std::string kRule(58, '-');

// Counts characters instead of bytes by skipping UTF-8 continuation bytes, whose top two bits are
// 10: ü takes two bytes and the dog four, yet each counts once. The input has to be valid UTF-8,
// since nothing here checks it.
std::size_t code_points(const std::string& utf8) {
  std::size_t n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

TEST(Feedback, TwoStarsAndATypedMessageArriveAsAMailAndTheEventIsInTheDump) {
  TempDir dir;
  LocalServices stack(dir / "stack");
  const std::string password = stack.mail_password();
  // More than the field takes: what arrives stops at 5,000 characters.
  const std::string prefix = "Zu leise für große Hunde 🐕\nBitte lauter!\n";
  const std::string typed = prefix + std::string(5000, 'x');
  // The field's limit counts code points. The prefix has 41 of them in 46 bytes, so 4,959 x's
  // still fit; subtracting its byte size would expect five too few.
  const std::string kept = prefix + std::string(5000 - code_points(prefix), 'x');
  std::string script = R"({"t": 1.5, "tap": "SettingsButton"}
{"t": 2.0, "tap": "RateButton"}
{"t": 2.3, "tap": "Star2"}
{"t": 2.5, "tap": "RateAccept"}
{"t": 2.7, "tap": "MessageField"}
)";
  // The JSON library escapes the line breaks inside the text, which keeps the event on a single
  // line of the script.
  script += json{{"t", 2.9}, {"text", typed}}.dump() + "\n";
  script += R"({"t": 3.1, "tap": "FeedbackSend"})"
            "\n";
  write_file(dir / "input.jsonl", script);

  // Real time, not a fixed step: the mail goes out on its own thread while the frames run.
  ASSERT_EQ(setenv("ZORBEL_MAIL_PASSWORD", password.c_str(), 1), 0);
  const std::string command =
      std::string(ZC_BINARY) + " --headless --seconds 4.5 --language English --data-dir " +
      (dir / "data").string() + " --settings " + stack.settings_file().string() + " --content " +
      stack.state()["content"].get<std::string>() + " --script " + (dir / "input.jsonl").string() +
      " --log " + (dir / "run.log").string() + " --dump-scene " + (dir / "dump.json").string() +
      " > " + (dir / "out.txt").string() + " 2>&1";
  const int raw = std::system(command.c_str());
  // The child has ended by now, so the variable goes before the first check that could leave the
  // test early and pass it on to later tests.
  unsetenv("ZORBEL_MAIL_PASSWORD");
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << read_file(dir / "out.txt");

  // Two entries are awaited, the login and the mail; the exact count afterwards fails if a further
  // one is already there.
  const auto smtp = stack.wait_for("smtp", [](const auto& got) { return got.size() >= 2; });
  ASSERT_EQ(smtp.size(), 2u) << read_file(dir / "run.log");
  EXPECT_EQ(smtp[0]["method"], "AUTH");
  EXPECT_EQ(smtp[0]["summary"]["login"], "clicker");
  EXPECT_TRUE(smtp[0]["summary"]["success"] && smtp[0]["summary"]["tls"]);
  const json& mail = smtp[1]["summary"];
  EXPECT_EQ(mail["rcptTos"], json::array({stack.state()["mail"]["feedbackTo"]}));
  EXPECT_EQ(mail["subject"], "Zorbel Clicker user feedback");
  const std::string body = mail["body"];
  EXPECT_THAT(body, HasSubstr("\nApplication: Zorbel Clicker\nBuild Version: "));
  EXPECT_THAT(body, HasSubstr("\nDevice Language: English\nPlatform: Linux\nStars: 2\n"));
  const std::string tail = "Feedback Message:\n" + kRule + "\n" + kept + "\n" + kRule + "\n";
  // With a shorter body the unsigned subtraction below would wrap around and substr would throw.
  ASSERT_GE(body.size(), tail.size());
  EXPECT_EQ(body.substr(body.size() - tail.size()), tail);

  const json dump = json::parse(read_file(dir / "dump.json"));
  // The whole array is compared, so a second event or an extra parameter fails too.
  EXPECT_EQ(dump["events"],
            json::array({{{"name", "feedback_sent"}, {"params", {{"type", "button"}}}}}));
  EXPECT_EQ(dump["prefs"]["UserRated"], 1);
  EXPECT_EQ(dump["prefs"]["start_count"], 1);
  for (const char* file : {"run.log", "dump.json", "out.txt"})
    EXPECT_THAT(read_file(dir / file), Not(HasSubstr(password))) << file;
  EXPECT_THAT(read_file(stack.state()["log"].get<std::string>()), Not(HasSubstr(password)));
}

} // namespace
} // namespace zc::test
