#pragma once
// An immutable string whose copies share one buffer: copying it costs a reference count, never
// an allocation. Asset paths and names are copied with every field that refers to an asset.
#include <fmt/format.h>

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace zc {

class SharedString {
public:
  SharedString() = default;
  SharedString(std::string text) // NOLINT(google-explicit-constructor): stands in for a string
      : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
  SharedString(const char* text) : SharedString(std::string(text)) {}      // NOLINT
  SharedString(std::string_view text) : SharedString(std::string(text)) {} // NOLINT

  const std::string& str() const { return text_ ? *text_ : empty_text(); }
  operator const std::string&() const { return str(); } // NOLINT
  bool empty() const { return !text_; }
  void clear() { text_.reset(); }

  friend bool operator==(const SharedString& a, const SharedString& b) {
    return a.text_ == b.text_ || a.str() == b.str();
  }
  friend bool operator==(const SharedString& a, const std::string& b) { return a.str() == b; }
  friend bool operator==(const SharedString& a, std::string_view b) { return a.str() == b; }
  friend bool operator==(const SharedString& a, const char* b) { return a.str() == b; }
  friend std::string operator+(const SharedString& a, std::string_view b) {
    return a.str() + std::string(b);
  }
  friend std::string operator+(std::string_view a, const SharedString& b) {
    return std::string(a) + b.str();
  }
  friend std::ostream& operator<<(std::ostream& out, const SharedString& s) {
    return out << s.str();
  }

private:
  static const std::string& empty_text() {
    static const std::string kEmpty;
    return kEmpty;
  }
  std::shared_ptr<const std::string> text_;
};

} // namespace zc

template <> struct fmt::formatter<zc::SharedString> : fmt::formatter<std::string_view> {
  auto format(const zc::SharedString& s, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(s.str(), ctx);
  }
};
