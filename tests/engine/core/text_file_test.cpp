// The one way every file is read: regular files only, never waiting on a name, never reading past
// the bound.
#include "engine/core/text_file.hpp"
#include "tests/support/hostile_files.hpp"
#include "tests/support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace zc::test {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// 2 shifted by 30 is 2147483648, one more than a 32-bit int can hold, hence the wide type on the
// left of the shift.
constexpr std::uintmax_t kTwoGiB = std::uintmax_t{2} << 30;

// One kind of thing a name can stand for. make gets a path at which nothing exists yet and puts
// that thing there, or leaves it absent.
struct Case {
  const char* name;
  std::function<void(const std::filesystem::path&)> make;
  const char* error; // empty: read
};

TEST(TextFile, OnlyRegularFilesWithinTheBoundAreReadAndNothingWaitsOnAName) {
  constexpr std::size_t kBound = 1024;
  const Case cases[] = {
      {"a regular file", [](const auto& f) { write_file(f, "hello"); }, ""},
      {"exactly at the bound", [](const auto& f) { write_file(f, std::string(kBound, 'x')); }, ""},
      {"a link to a regular file",
       [](const auto& f) {
         write_file(f.string() + ".real", "hello");
         std::filesystem::create_symlink(f.string() + ".real", f);
       },
       ""},
      {"missing", [](const auto&) {}, "file not found"},
      {"a folder", [](const auto& f) { std::filesystem::create_directories(f); },
       "is a folder, not a file"},
      {"a FIFO", [](const auto& f) { make_fifo(f); }, "is not a regular file"},
      {"a link to /dev/zero",
       [](const auto& f) { std::filesystem::create_symlink("/dev/zero", f); },
       "is not a regular file"},
      {"one byte past the bound",
       [](const auto& f) { write_file(f, std::string(kBound + 1, 'x')); }, "larger than 1 KiB"},
      {"a sparse 2 GiB file", [](const auto& f) { make_sparse(f, kTwoGiB, "hello"); },
       "larger than 1 KiB"},
  };
  // Each case goes through all four ways of reaching a file, which must agree on whether it is
  // acceptable and, if not, on the wording of the error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case lets them all use the name "f" without meeting what an earlier
    // case left there.
    TempDir dir;
    const auto file = dir / "f";
    c.make(file);
    const auto began = std::chrono::steady_clock::now();
    const Result<std::string> whole = unblocked(file, [&] { return read_text_file(file, kBound); });
    const Result<std::string> head =
        unblocked(file, [&] { return read_file_head(file, 3, kBound); });
    const Status checked = check_readable_file(file, kBound);
    const auto opened = unblocked(file, [&] { return ReadableFile::open(file, kBound); });
    // One limit covers all four calls, so reading /dev/zero without end or waiting for a writer on
    // the FIFO would show up here as lost time.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 500ms) << "refused without reading";
    if (*c.error == '\0') {
      ASSERT_TRUE(whole) << whole.error();
      ASSERT_TRUE(head) << head.error();
      EXPECT_EQ(head->size(), 3u);
      EXPECT_EQ(whole->substr(0, 3), *head);
      EXPECT_TRUE(checked) << checked.error();
      ASSERT_TRUE(opened) << opened.error();
      EXPECT_EQ(opened->size(), whole->size());
      // For "hello", two bytes from offset 1 are "el"; the offset counts from the start of the
      // file, not from an earlier read.
      char piece[8] = {};
      EXPECT_EQ(*opened->read_at(1, piece, 2), 2u);
      EXPECT_EQ(std::string(piece, 2), whole->substr(1, 2));
      // Eight bytes are asked for but one is left, so the count returned is 1. Starting exactly at
      // the end gives 0, which is an end of file and not an error.
      EXPECT_EQ(*opened->read_at(opened->size() - 1, piece, 8), 1u) << "fewer at the end";
      EXPECT_EQ(*opened->read_at(opened->size(), piece, 8), 0u);
      continue;
    }
    ASSERT_FALSE(whole);
    EXPECT_THAT(whole.error(), HasSubstr(c.error));
    ASSERT_FALSE(head);
    // Only the first error is compared with the table; the others must equal it, so a caller sees
    // the same text whichever function it uses.
    EXPECT_EQ(head.error(), whole.error());
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), whole.error());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), whole.error());
  }
}

TEST(TextFile, AnAbsentFileMayPassTheCheckWhenTheCallerWouldCreateIt) {
  TempDir dir;
  // The last argument lets a missing name pass. It excuses nothing else: the FIFO below is refused
  // with the same flag set.
  EXPECT_TRUE(check_readable_file(dir / "absent", 10, true));
  make_fifo(dir / "fifo");
  EXPECT_FALSE(check_readable_file(dir / "fifo", 10, true));
}

TEST(TextFile, JsonIsCheckedForItsDepthWithoutBuildingIt) {
  struct Json {
    std::string text;
    const char* error; // empty: taken
  };
  // The limit itself is still accepted: 200 levels pass and 201 fail. The text with 100,000 levels
  // must be refused by its depth, not by running out of stack.
  const Json cases[] = {
      {R"({"a": [1, {"b": null}], "c": "d"})", ""},
      {nested_arrays(kMaxJsonDepth), ""},
      {nested_arrays(kMaxJsonDepth + 1), "nested deeper than 200 levels"},
      {nested_arrays(100'000), "nested deeper than 200 levels"},
      {R"({"a": })", "syntax error"},
  };
  for (const Json& c : cases) {
    // Cut to 40 characters because the deepest text would otherwise put at least 100,000 of them
    // into a failure message.
    SCOPED_TRACE(c.text.substr(0, 40));
    JsonFailure checked;
    JsonFailure parsed;
    nlohmann::json value;
    const bool taken = check_json_text(c.text, &checked);
    EXPECT_EQ(taken, parse_json_text(c.text, value, &parsed)) << "the two agree";
    EXPECT_EQ(taken, *c.error == '\0');
    if (!taken) {
      EXPECT_THAT(checked.message, HasSubstr(c.error));
      EXPECT_EQ(checked.message, parsed.message);
    }
  }
}

TEST(TextFile, JsonMayBeCheckedForTheNumberOfItsValues) {
  JsonFailure failure;
  // Five values: the outer object, the array, 1, 2 and the empty object. Keys do not count, and
  // the limit is inclusive, so 5 passes and 4 fails.
  EXPECT_TRUE(check_json_text(R"({"a": [1, 2], "b": {}})", &failure, 5)) << failure.message;
  EXPECT_FALSE(check_json_text(R"({"a": [1, 2], "b": {}})", &failure, 4));
  EXPECT_EQ(failure.message, "more than 4 values");
}

} // namespace
} // namespace zc::test
