#pragma once
#include <stdexcept>
#include <string>

namespace zc {

// Bad content: thrown while loading only, caught by the loader, which reports it as one message
// naming the file, the object path and the field.
class ContentError : public std::runtime_error {
public:
  explicit ContentError(const std::string& detail) : std::runtime_error(detail), detail_(detail) {}

  std::string file;
  std::string object;
  std::string field;

  const std::string& detail() const { return detail_; }
  // Adds an outer field name: "items" + "[2].icon" -> "items[2].icon". An error that already names
  // its file came from another file (a referenced asset) and keeps that file's field path.
  void prepend_field(const std::string& outer) {
    if (!file.empty()) return;
    if (field.empty()) {
      field = outer;
    } else if (field.front() == '[') {
      field = outer + field;
    } else {
      field = outer + "." + field;
    }
  }
  std::string describe() const {
    std::string text = file.empty() ? std::string("content") : file;
    if (!object.empty()) text += ": " + object;
    if (!field.empty()) text += ": field '" + field + "'";
    return text + ": " + detail_;
  }

private:
  std::string detail_;
};

// Throws ContentError(detail).
[[noreturn]] void content_fail(const std::string& detail);

} // namespace zc
