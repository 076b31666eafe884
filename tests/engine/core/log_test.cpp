#include "engine/core/log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zc::test {
namespace {

// Text from outside (a language name, a file name, a server's answer) reaches the log through
// plain format arguments; each call must stay one line.
TEST(Log, EveryCallIsOneLineWithItsControlCharactersEscaped) {
  struct Case {
    std::string given;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"German\n[error] forged line", "German\\n[error] forged line"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {"bell\a escape\x1b[31m nul" + std::string(1, '\0') + " del\x7f",
       "bell\\x07 escape\\x1B[31m nul\\x00 del\\x7F"},
      {"next line \xc2\x85 csi \xc2\x9b", "next line \\u0085 csi \\u009B"},
      {"line \xe2\x80\xa8 paragraph \xe2\x80\xa9", "line \\u2028 paragraph \\u2029"},
      {"Pfötchen – “fine” \\n as typed", "Pfötchen – “fine” \\n as typed"},
      {"cut \xc2", "cut \xc2"},
  };
  for (const Case& c : cases) {
    log::Capture capture;
    log::warning("language {}", c.given);
    const std::vector<log::Line> lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "language " + c.logged) << c.logged;
  }
}

} // namespace
} // namespace zc::test
