#include "engine/core/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>

namespace zc {
namespace {

using Json = nlohmann::json;

// Takes every value and keeps none, counting them: the bound and the syntax check without the
// tree.
class Discard {
public:
  Discard(std::size_t max_values, JsonFailure* failure)
      : left_(max_values), max_values_(max_values), failure_(failure) {}

  bool null() { return value(); }
  bool boolean(bool) { return value(); }
  bool number_integer(Json::number_integer_t) { return value(); }
  bool number_unsigned(Json::number_unsigned_t) { return value(); }
  bool number_float(Json::number_float_t, const Json::string_t&) { return value(); }
  bool string(Json::string_t&) { return value(); }
  bool binary(Json::binary_t&) { return value(); }
  bool key(Json::string_t&) { return true; }
  bool start_object(std::size_t) { return value(); }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return value(); }
  bool end_array() { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

private:
  bool value() {
    if (left_ > 0) {
      --left_;
      return true;
    }
    if (failure_) {
      *failure_ = {"more than " + std::to_string(max_values_) + " values",
                   JsonFailure::kNoPosition};
    }
    return false;
  }

  std::size_t left_;
  std::size_t max_values_;
  JsonFailure* failure_;
};

// A handler (the library's tree builder, or Discard) with a bound on nesting and the position of
// a fault kept.
template <class Inner> class Bounded {
public:
  Bounded(Inner& inner, JsonFailure* failure) : inner_(inner), failure_(failure) {}

  bool null() { return inner_.null(); }
  bool boolean(bool v) { return inner_.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return inner_.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return inner_.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const Json::string_t& s) {
    return inner_.number_float(v, s);
  }
  bool string(Json::string_t& v) { return inner_.string(v); }
  bool binary(Json::binary_t& v) { return inner_.binary(v); }
  bool key(Json::string_t& v) { return inner_.key(v); }
  bool start_object(std::size_t n) { return deeper() && inner_.start_object(n); }
  bool end_object() {
    --depth_;
    return inner_.end_object();
  }
  bool start_array(std::size_t n) { return deeper() && inner_.start_array(n); }
  bool end_array() {
    --depth_;
    return inner_.end_array();
  }
  bool parse_error(std::size_t byte, const std::string& token,
                   const nlohmann::detail::exception& e) {
    if (failure_) *failure_ = {e.what(), byte};
    return inner_.parse_error(byte, token, e);
  }

private:
  bool deeper() {
    if (++depth_ <= kMaxJsonDepth) return true;
    if (failure_) {
      *failure_ = {"nested deeper than " + std::to_string(kMaxJsonDepth) + " levels",
                   JsonFailure::kNoPosition};
    }
    return false;
  }

  Inner& inner_;
  JsonFailure* failure_;
  int depth_ = 0;
};

std::string cannot_read() { return std::string("cannot read: ") + std::strerror(errno); }

// What the name leads to, by stat alone.
Status check_name(const std::filesystem::path& file, std::size_t max_bytes) {
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::exists(status)) {
    if (ec && ec != std::errc::no_such_file_or_directory)
      return Error{"cannot read: " + ec.message()};
    return Error{"file not found"};
  }
  if (std::filesystem::is_directory(status)) return Error{"is a folder, not a file"};
  if (!std::filesystem::is_regular_file(status)) return Error{"is not a regular file"};
  if (std::filesystem::file_size(file, ec) > max_bytes && !ec) {
    return Error{"larger than " + byte_size_text(max_bytes)};
  }
  return {};
}

// Up to `count` bytes from the start; a file that grew past `max_bytes` since it was opened is
// refused.
Result<std::string> read_from(const ReadableFile& file, std::size_t count, std::size_t max_bytes) {
  std::string bytes;
  char buffer[65536];
  while (bytes.size() < count) {
    const std::size_t wanted = std::min(sizeof buffer, count - bytes.size());
    const Result<std::size_t> n = file.read_at(bytes.size(), buffer, wanted);
    if (!n) return Error{n.error()};
    if (*n == 0) break;
    if (bytes.size() + *n > max_bytes) return Error{"larger than " + byte_size_text(max_bytes)};
    bytes.append(buffer, *n);
  }
  return bytes;
}

} // namespace

// The name is looked at before it is opened, so a device is never opened at all (opening some
// has effects); the descriptor is looked at again, since the name may have changed in between.
Result<ReadableFile> ReadableFile::open(const std::filesystem::path& file, std::size_t max_bytes) {
  if (Status named = check_name(file, max_bytes); !named) return Error{named.error()};
  // Without O_NONBLOCK, opening a FIFO waits for a writer.
  ReadableFile opened(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), 0);
  if (opened.fd_ < 0) return Error{errno == ENOENT ? std::string("file not found") : cannot_read()};
  struct stat status {};
  if (::fstat(opened.fd_, &status) != 0) return Error{cannot_read()};
  if (S_ISDIR(status.st_mode)) return Error{"is a folder, not a file"};
  if (!S_ISREG(status.st_mode)) return Error{"is not a regular file"};
  opened.size_ = static_cast<std::uint64_t>(status.st_size);
  if (opened.size_ > max_bytes) return Error{"larger than " + byte_size_text(max_bytes)};
  return opened;
}

ReadableFile::~ReadableFile() {
  if (fd_ >= 0) ::close(fd_);
}

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

Result<std::size_t> ReadableFile::read_at(std::uint64_t offset, void* out,
                                          std::size_t count) const {
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n =
        ::pread(fd_, static_cast<char*>(out) + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{cannot_read()};
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::string byte_size_text(std::size_t bytes) {
  constexpr std::size_t kKib = 1024;
  if (bytes >= kKib * kKib && bytes % (kKib * kKib) == 0)
    return std::to_string(bytes / (kKib * kKib)) + " MiB";
  if (bytes >= kKib && bytes % kKib == 0) return std::to_string(bytes / kKib) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

Result<std::string> read_text_file(const std::filesystem::path& file, std::size_t max_bytes) {
  Result<ReadableFile> opened = ReadableFile::open(file, max_bytes);
  if (!opened) return Error{opened.error()};
  // One byte past the bound tells a file that grew apart from one that is exactly that long.
  const std::size_t past = max_bytes == SIZE_MAX ? max_bytes : max_bytes + 1;
  return read_from(*opened, past, max_bytes);
}

Result<std::string> read_file_head(const std::filesystem::path& file, std::size_t count,
                                   std::size_t max_bytes) {
  Result<ReadableFile> opened = ReadableFile::open(file, max_bytes);
  if (!opened) return Error{opened.error()};
  return read_from(*opened, std::min(count, max_bytes), max_bytes);
}

Status check_readable_file(const std::filesystem::path& file, std::size_t max_bytes,
                           bool may_be_absent) {
  std::error_code ec;
  if (may_be_absent && !std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
    return {};
  }
  return check_name(file, max_bytes);
}

bool parse_json_text(std::string_view text, nlohmann::json& out, JsonFailure* failure) {
  Json parsed;
  nlohmann::detail::json_sax_dom_parser<Json> dom(parsed, false);
  Bounded builder(dom, failure);
  if (!Json::sax_parse(text, &builder)) return false;
  out = std::move(parsed);
  return true;
}

bool check_json_text(std::string_view text, JsonFailure* failure, std::size_t max_values) {
  Discard discard(max_values, failure);
  Bounded checker(discard, failure);
  return Json::sax_parse(text, &checker);
}

} // namespace zc
