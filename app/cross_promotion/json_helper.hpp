#pragma once
// JSON arrays wrapped in an object, {"Items": [...]}, read through nlohmann-json: the element type
// needs from_json.
#include "engine/core/result.hpp"

#include <nlohmann/json.hpp>

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zc::app {

template <class T> struct Wrapper {
  std::vector<T> Items; // NOLINT(readability-identifier-naming): the document's member name
};

template <class T> void from_json(const nlohmann::json& j, Wrapper<T>& wrapper) {
  if (!j.is_object()) throw std::invalid_argument("the document is not a JSON object");
  wrapper.Items.clear();
  // No "Items" reads as none.
  if (const auto items = j.find("Items"); items != j.end() && !items->is_null()) {
    wrapper.Items = items->get<std::vector<T>>();
  }
}

class JsonHelper {
public:
  // The "Items" of the wrapper object in `text`, or why the text is not one.
  template <class T> static Result<std::vector<T>> FromJson(std::string_view text) {
    try {
      return nlohmann::json::parse(text).get<Wrapper<T>>().Items;
    } catch (const std::exception& e) {
      return Error{e.what()};
    }
  }
};

} // namespace zc::app
