#include "engine/app/options.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zc {
namespace {

// Seconds are read without std::from_chars for doubles, which the web build's libc++ lacks:
// what it took and refused stays so.
TEST(Options, SecondsTakeDecimalsAndExponentsOnly) {
  struct Case {
    const char* text = nullptr;
    std::optional<double> fixed_dt; // nothing: refused
  };
  const Case cases[] = {
      {"0.02", 0.02}, {"1", 1.0},   {"1e-3", 0.001}, {".5", 0.5},    {"5e-1", 0.5},
      {"+0.5", {}},   {" 0.5", {}}, {"0.5 ", {}},    {"0x1p-4", {}}, {"inf", {}},
      {"nan", {}},    {"2", {}},    {"0", {}},       {"1e-5", {}},   {"0.5s", {}},
      {"", {}},       {"-0.5", {}}, {"1e999", {}},   {"0.1.2", {}},  {"e5", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<const char*> argv = {"zorbel-clicker", "--fixed-dt", c.text};
    const auto parsed = parse_options(static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(static_cast<bool>(parsed), c.fixed_dt.has_value());
    if (parsed) {
      EXPECT_DOUBLE_EQ(*parsed->fixed_dt, *c.fixed_dt);
    }
  }
}

} // namespace
} // namespace zc
