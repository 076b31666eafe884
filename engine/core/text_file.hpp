#pragma once
// Reading the files a run is given (content, settings, scripts) without ever throwing: a missing
// file, a folder, an unreadable or oversized one, and JSON that is malformed, overflows a number
// or nests too deep all come back as an error text.
#include "engine/core/result.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zc {

// Far beyond any file of ours; a bound so that a stray disk image is refused, not read whole.
constexpr std::size_t kMaxTextFileBytes = std::size_t{64} * 1024 * 1024;
// Arrays and objects inside each other. The parser is iterative, but copying, comparing and
// writing out a value recurse: a bound keeps them well off the end of the stack.
constexpr int kMaxJsonDepth = 200;

// The whole file; fails with "file not found", "is a folder, not a file", ... (no path in the
// text: the caller names the file as it should be shown).
Result<std::string> read_text_file(const std::filesystem::path& file,
                                   std::size_t max_bytes = kMaxTextFileBytes);

struct JsonFailure {
  static constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);
  std::string message; // the parser's message, which may quote the text around the fault
  std::size_t byte = kNoPosition;
};

// Parses `text`; on failure fills `failure` (when given) and returns nothing.
bool parse_json_text(std::string_view text, nlohmann::json& out, JsonFailure* failure = nullptr);

} // namespace zc
