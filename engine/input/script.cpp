#include "engine/input/script.hpp"

#include "engine/core/log.hpp"
#include "engine/core/text_file.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>

namespace zc {
namespace {

constexpr double kTimeEpsilon = 1e-6;
// A script is a test or a demo; a day of game time is beyond any of them.
constexpr double kMaxScriptSeconds = 86400;

bool finite_float(const nlohmann::json& j) {
  return j.is_number() && std::abs(j.get<double>()) <= std::numeric_limits<float>::max();
}

Status parse_line(const nlohmann::json& j, ScriptEvent& event) {
  if (!j.is_object()) return Error{"expected a JSON object"};
  if (!j.contains("t") || !j["t"].is_number())
    return Error{"\"t\" (seconds of game time) is missing"};
  event.t = j["t"].get<double>();
  if (!(event.t >= 0 && event.t <= kMaxScriptSeconds)) {
    return Error{"\"t\" must be from 0 to " + std::to_string(static_cast<int>(kMaxScriptSeconds)) +
                 " seconds"};
  }
  int actions = 0;
  for (const char* action : {"touch", "key", "button", "tilt", "tap", "text", "app"})
    actions += static_cast<int>(j.contains(action));
  if (actions != 1) {
    return Error{
        "expected exactly one of \"touch\", \"key\", \"button\", \"tilt\", \"tap\", \"text\""};
  }
  if (j.contains("index") && !j.contains("tap")) return Error{"\"index\" goes with \"tap\""};
  int finger = 0;
  if (j.contains("finger")) {
    const auto& f = j["finger"];
    if (!f.is_number_integer() || f.get<std::int64_t>() < 0 ||
        f.get<std::int64_t>() >= kMaxFingers) {
      return Error{"\"finger\" must be a whole number from 0 to " +
                   std::to_string(kMaxFingers - 1)};
    }
    finger = f.get<int>();
  }
  if (j.contains("touch")) {
    static const std::pair<const char*, TouchPhase> kPhases[] = {
        {"began", TouchPhase::began},
        {"moved", TouchPhase::moved},
        {"stationary", TouchPhase::stationary},
        {"ended", TouchPhase::ended},
        {"canceled", TouchPhase::canceled}};
    const auto& phase = j["touch"];
    auto it = std::find_if(std::begin(kPhases), std::end(kPhases), [&](const auto& p) {
      return phase.is_string() && phase.get<std::string>() == p.first;
    });
    if (it == std::end(kPhases)) {
      return Error{"\"touch\" must be began, moved, stationary, ended or canceled"};
    }
    const bool needs_position =
        it->second != TouchPhase::canceled && it->second != TouchPhase::stationary;
    if (needs_position &&
        (!j.contains("x") || !j.contains("y") || !finite_float(j["x"]) || !finite_float(j["y"]))) {
      return Error{"a touch needs numbers \"x\" and \"y\""};
    }
    Vec2 position{j.value("x", 0.0f), j.value("y", 0.0f)};
    event.action = ScriptTouch{it->second, position, finger};
  } else if (j.contains("tap")) {
    if (!j["tap"].is_string() || j["tap"].get<std::string>().empty()) {
      return Error{"\"tap\" must name an object"};
    }
    int index = 0;
    if (j.contains("index")) {
      const auto& given = j["index"];
      if (!given.is_number_integer() || given.get<std::int64_t>() < 0 ||
          given.get<std::int64_t>() > std::numeric_limits<int>::max()) {
        return Error{"\"index\" must be a whole number >= 0"};
      }
      index = given.get<int>();
    }
    event.action = ScriptTap{j["tap"].get<std::string>(), finger, index};
  } else if (j.contains("text")) {
    if (!j["text"].is_string()) return Error{"\"text\" must be a string"};
    event.action = ScriptText{j["text"].get<std::string>()};
  } else if (j.contains("app")) {
    if (j["app"] != "back" && j["app"] != "front") return Error{"\"app\" must be back or front"};
    event.action = ScriptApp{j["app"] == "front"};
  } else if (j.contains("key")) {
    const auto& key = j["key"];
    const auto named = key.is_string() ? key_named(key.get<std::string>()) : std::nullopt;
    if (key != "back" && !named) {
      return Error{"\"key\" must be back, space, enter, page_down, page_up, volume_up, "
                   "volume_down, media_play_pause, left, right, up or down"};
    }
    event.action = ScriptKey{named};
  } else if (j.contains("button")) {
    const auto& button = j["button"];
    const auto named =
        button.is_string() ? controller_button_named(button.get<std::string>()) : std::nullopt;
    if (!named) return Error{"\"button\" must be a, b, x or y"};
    event.action = ScriptKey{named};
  } else {
    const auto& g = j["tilt"];
    if (!g.is_array() || g.size() != 3 || !finite_float(g[0]) || !finite_float(g[1]) ||
        !finite_float(g[2])) {
      return Error{"\"tilt\" must be [x, y, z] in g"};
    }
    event.action = ScriptTilt{{g[0].get<float>(), g[1].get<float>(), g[2].get<float>()}};
  }
  return {};
}

} // namespace

Result<std::vector<ScriptEvent>> parse_input_script(const std::string& text) {
  std::vector<ScriptEvent> events;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    ScriptEvent event;
    event.line = number;
    nlohmann::json json;
    const Status parsed =
        parse_json_text(line, json) ? parse_line(json, event) : Status(Error{"not valid JSON"});
    if (!parsed) return Error{"line " + std::to_string(number) + ": " + parsed.error()};
    events.push_back(std::move(event));
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.t < b.t; });
  return events;
}

ScriptedInput::ScriptedInput(std::vector<ScriptEvent> events) : events_(std::move(events)) {}

void ScriptedInput::poll(Input& input, const Time& time) {
  for (const auto& [finger, position] : releases_) input.touch_up(finger, position);
  releases_.clear();
  while (next_ < events_.size() && events_[next_].t <= time.time() + kTimeEpsilon) {
    const ScriptEvent& e = events_[next_++];
    if (const auto* touch = std::get_if<ScriptTouch>(&e.action)) {
      // Window pixels, as a pointer's are: in a wide window the screen starts after a side bar.
      const Vec2 at = input.from_window(touch->position);
      switch (touch->phase) {
      case TouchPhase::began:
        input.touch_down(touch->finger, at);
        break;
      case TouchPhase::moved:
        input.touch_move(touch->finger, at);
        break;
      case TouchPhase::stationary:
        break; // fingers are stationary without events anyway
      case TouchPhase::ended:
        input.touch_up(touch->finger, at);
        break;
      case TouchPhase::canceled:
        input.touch_cancel(touch->finger);
        break;
      }
    } else if (const auto* tap = std::get_if<ScriptTap>(&e.action)) {
      if (auto at = input.resolve_target(tap->target, tap->index)) {
        input.touch_down(tap->finger, *at);
        releases_.emplace_back(tap->finger, *at);
      } else if (tap->index > 0) {
        log::error("input script line {}: no active interface object '{}' with index {} to tap",
                   e.line, tap->target, tap->index);
      } else {
        log::error("input script line {}: no active interface object '{}' to tap", e.line,
                   tap->target);
      }
    } else if (const auto* text = std::get_if<ScriptText>(&e.action)) {
      if (!input.type_text(text->utf8)) {
        log::error("input script line {}: no text field has the focus to type into", e.line);
      }
    } else if (const auto* app = std::get_if<ScriptApp>(&e.action)) {
      input.set_in_front(app->in_front);
    } else if (const auto* key = std::get_if<ScriptKey>(&e.action)) {
      if (key->key) {
        input.press_key(*key->key);
      } else {
        input.press_back();
      }
    } else if (const auto* tilt = std::get_if<ScriptTilt>(&e.action)) {
      input.set_acceleration(tilt->g);
    }
  }
}

} // namespace zc
