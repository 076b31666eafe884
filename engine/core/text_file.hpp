#pragma once
// Reading the files a run is given (content, settings, scripts, pictures, sounds, its own data)
// without ever throwing or blocking: a missing file, a folder, a device, a pipe or a socket, an
// unreadable or oversized one, and JSON that is malformed, overflows a number or nests too deep
// all come back as an error text.
#include "engine/core/result.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zc {

// Far beyond any file of ours; a bound so that a stray disk image is refused, not read whole.
constexpr std::size_t kMaxTextFileBytes = std::size_t{64} * 1024 * 1024;
// Arrays and objects inside each other. The parser is iterative, but copying, comparing and
// writing out a value recurse: a bound keeps them well off the end of the stack.
constexpr int kMaxJsonDepth = 200;

// The whole file, whatever its bytes. Only a regular file (or a link to one) is read: it is
// opened without waiting (a FIFO would block the open until a writer came) and checked on the
// open descriptor, and one larger than `max_bytes` is refused before a byte is read. Fails with
// "file not found", "is a folder, not a file", "is not a regular file", "larger than 64 MiB",
// "cannot read: ..." (no path in the text: the caller names the file as it should be shown).
Result<std::string> read_text_file(const std::filesystem::path& file,
                                   std::size_t max_bytes = kMaxTextFileBytes);

// A file opened as read_text_file opens it, for a reader that takes it piece by piece (FreeType
// reads a face as it needs it). Closed with its owner.
class ReadableFile {
public:
  static Result<ReadableFile> open(const std::filesystem::path& file, std::size_t max_bytes);
  ~ReadableFile();
  ReadableFile(ReadableFile&& other) noexcept;
  ReadableFile& operator=(ReadableFile&& other) noexcept;
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;

  // Its size when it was opened.
  std::uint64_t size() const { return size_; }
  // Up to `count` bytes from `offset` on into `out`; fewer only at the end of the file.
  Result<std::size_t> read_at(std::uint64_t offset, void* out, std::size_t count) const;

private:
  ReadableFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// The first `count` bytes (all of a shorter file) of a file read_text_file(file, max_bytes) would
// read: enough to tell what it is before reading it whole.
Result<std::string> read_file_head(const std::filesystem::path& file, std::size_t count,
                                   std::size_t max_bytes);

// For a file another library opens by its name (SQLite, a CA bundle for TLS): passes when the name
// leads to a regular file of at most `max_bytes` (or, with `may_be_absent`, to nothing at all).
// By the name alone, never opened: closing a descriptor of a file drops every POSIX lock this
// process holds on it, SQLite's included.
Status check_readable_file(const std::filesystem::path& file, std::size_t max_bytes,
                           bool may_be_absent = false);

// "64 MiB", "16 KiB", "45 bytes".
std::string byte_size_text(std::size_t bytes);

struct JsonFailure {
  static constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);
  std::string message; // the parser's message, which may quote the text around the fault
  std::size_t byte = kNoPosition;
};

// Parses `text`; on failure fills `failure` (when given) and returns nothing.
bool parse_json_text(std::string_view text, nlohmann::json& out, JsonFailure* failure = nullptr);

// Whether parse_json_text would take `text`, without building the value, and whether it holds at
// most `max_values` values (arrays, objects and what they hold; keys not counted): for JSON that
// another library parses after us, walks by recursion and keeps at a high cost a value.
bool check_json_text(std::string_view text, JsonFailure* failure = nullptr,
                     std::size_t max_values = SIZE_MAX);

} // namespace zc
