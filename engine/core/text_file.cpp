#include "engine/core/text_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

namespace zc {
namespace {

using Json = nlohmann::json;

// The library's own tree builder, with a bound on nesting and the position of a fault kept.
class BoundedBuilder {
public:
  BoundedBuilder(Json& out, JsonFailure* failure) : dom_(out, false), failure_(failure) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const Json::string_t& s) {
    return dom_.number_float(v, s);
  }
  bool string(Json::string_t& v) { return dom_.string(v); }
  bool binary(Json::binary_t& v) { return dom_.binary(v); }
  bool key(Json::string_t& v) { return dom_.key(v); }
  bool start_object(std::size_t n) { return deeper() && dom_.start_object(n); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t n) { return deeper() && dom_.start_array(n); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  bool parse_error(std::size_t byte, const std::string& token,
                   const nlohmann::detail::exception& e) {
    if (failure_) *failure_ = {e.what(), byte};
    return dom_.parse_error(byte, token, e);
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

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  JsonFailure* failure_;
  int depth_ = 0;
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

Result<std::string> read_text_file(const std::filesystem::path& file, std::size_t max_bytes) {
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::exists(status)) {
    if (ec && ec != std::errc::no_such_file_or_directory)
      return Error{"cannot read: " + ec.message()};
    return Error{"file not found"};
  }
  if (std::filesystem::is_directory(status)) return Error{"is a folder, not a file"};
  if (!std::filesystem::is_regular_file(status)) return Error{"is not a regular file"};
  const std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.c_str(), "rb"));
  if (!in) return Error{std::string("cannot read: ") + std::strerror(errno)};
  std::string text;
  char buffer[65536];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, in.get());
    if (text.size() + n > max_bytes) {
      return Error{"larger than " + std::to_string(max_bytes / (std::size_t{1024} * 1024)) +
                   " MiB"};
    }
    text.append(buffer, n);
    if (n < sizeof buffer) break;
  }
  if (std::ferror(in.get())) return Error{std::string("cannot read: ") + std::strerror(errno)};
  return text;
}

bool parse_json_text(std::string_view text, nlohmann::json& out, JsonFailure* failure) {
  Json parsed;
  BoundedBuilder builder(parsed, failure);
  if (!Json::sax_parse(text, &builder)) return false;
  out = std::move(parsed);
  return true;
}

} // namespace zc
