/*
 * Groups clicks into sessions timed on the game clock and writes them to the store as they happen.
 * Click opens a session or extends the open one; update closes it after a wait or when the app
 * leaves the front, and the last click is then its end. awake makes the store, without which no
 * click counts; start connects the clicker and reads the settings. refresh copies the session's
 * state to the texts.
 */
#include "app/training/session_manager.hpp"

#include "engine/core/describer_impl.hpp"
#include "engine/core/instance.hpp"

#include "app/clicker/app_manager.hpp"
#include "app/shell/pref_keys.hpp"
#include "engine/core/log.hpp"
#include "engine/core/runtime.hpp"
#include "engine/input/input.hpp"
#include "engine/storage/prefs.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace zc::app {

Handle<SessionManager> SessionManager::Instance;

namespace {

// Minutes run on past an hour: 3725 seconds give "62:05".
std::string minutes_and_seconds(int seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
  return text;
}

} // namespace

void SessionManager::describe(Describer<SessionManager>& d) {
  d.field("counter", &SessionManager::counter)
      .field("counterClicks", &SessionManager::counter_clicks)
      .field("counterTime", &SessionManager::counter_time)
      .field("card", &SessionManager::card)
      .field("cardClicks", &SessionManager::card_clicks)
      .field("cardTime", &SessionManager::card_time)
      .field("cardRate", &SessionManager::card_rate)
      .state("sessionOpen", &SessionManager::open_)
      .state("clicks", &SessionManager::clicks_);
  d.operation("Click", &SessionManager::Click)
      .operation("ShowCard", &SessionManager::ShowCard)
      .operation("HideCard", &SessionManager::HideCard)
      .operation("Reset", &SessionManager::Reset);
  d.instance(&SessionManager::Instance);
}

void SessionManager::awake() {
  // Without the claim no store is made, and Click returns at once for want of one.
  if (!claim_instance(Instance, *this)) return;
  // Stamps follow the game clock from the wall time of its start, so fixed-step runs give exact
  // lengths.
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // Set once, so a later change of the system clock does not move stamps within the run. If the
  // game clock reads 2.5 s at wall time 10000 ms, the origin is 7500, and game time 4.0 becomes
  // 11500.
  origin_ms_ = now - std::llround(time().time() * 1000);
  store_ = std::make_unique<SessionStore>(require<Prefs>().file().parent_path() / "sessions.db");
}

void SessionManager::start() {
  if (APPManager* clicker = APPManager::Instance.get()) {
    listener_ = clicker->clicked.add_listener([self = Handle<SessionManager>(this)] {
      if (self) self->Click();
    });
  } else {
    log::warning("no clicker: training sessions count no clicks");
  }
  read_settings();
}

void SessionManager::on_destroy() {
  // The clicker is looked up again, as it may be gone by now; listener_ is still 0 if start found
  // none.
  if (APPManager* clicker = APPManager::Instance.get(); clicker && listener_ != 0) {
    clicker->clicked.remove_listener(listener_);
  }
}

std::int64_t SessionManager::wall_ms(double game_time) const {
  return origin_ms_ + std::llround(game_time * 1000);
}

std::int64_t SessionManager::now_ms() const { return wall_ms(time().time()); }

void SessionManager::read_settings() {
  const Prefs& prefs = require<Prefs>();
  counter_shown_ = prefs.get_int(pref::kSessionCounter, 0) == 1;
  gap_seconds_ = idle_seconds(prefs, pref::kSessionStartAfter);
  end_seconds_ = idle_seconds(prefs, pref::kSessionEndAfter);
  refresh();
}

int SessionManager::idle_seconds(const Prefs& prefs, const char* key) {
  const int stored = prefs.get_int(key, kDefaultIdleSeconds);
  // A stored value from elsewhere than the settings row is taken only if it is one of its steps.
  return std::find(std::begin(kIdleSteps), std::end(kIdleSteps), stored) != std::end(kIdleSteps)
             ? stored
             : kDefaultIdleSeconds;
}

int SessionManager::next_idle_step(int seconds) {
  const auto* at = std::find(std::begin(kIdleSteps), std::end(kIdleSteps), seconds);
  // 300 wraps to 30, and so does a value that is no step, such as 90. The end test comes first so
  // that at + 1 is not formed past the end.
  return at == std::end(kIdleSteps) || at + 1 == std::end(kIdleSteps) ? kIdleSteps[0] : at[1];
}

// While open this includes the wait since the last click, so it drops when the session closes:
// started at 10, last clicked at 40 and closed at 160, it reads about 150 and then 30.
double SessionManager::elapsed_seconds() const {
  return (open_ ? time().time() : ended_) - started_;
}

void SessionManager::Click() {
  if (!store_) return;
  const double now = time().time();
  // The old session must be closed before a new one can open. This matters when the gap is shorter
  // than end_seconds_: with 60 and 120, a click 70 seconds after the last finds the session still
  // open.
  if (open_ && now - last_click_ >= gap_seconds_) end_session(last_click_);
  if (!open_) {
    // Sound and dog are fixed at the first click; later writes change only the end and the count.
    const APPManager* clicker = APPManager::Instance.get();
    id_ =
        store_->begin(wall_ms(now), clicker ? clicker->click_audio : std::string(), current_dog());
    open_ = true;
    clicks_ = 0;
    started_ = now;
  }
  ++clicks_;
  last_click_ = now;
  store_->update(id_, wall_ms(now), clicks_);
  refresh();
}

// The preference may still name a deleted dog; that reads as 0.
std::int64_t SessionManager::current_dog() const {
  const int id = require<Prefs>().get_int(pref::kCurrentDog, 0);
  return store_ && store_->dog(id) ? id : 0;
}

void SessionManager::set_current_dog(std::int64_t id) {
  require<Prefs>().set_int(pref::kCurrentDog, store_ && store_->dog(id) ? static_cast<int>(id) : 0);
}

void SessionManager::end_session(double at) {
  if (!open_) return;
  // Cleared before refresh, so that elapsed_seconds() measures to ended_ and not to now.
  open_ = false;
  ended_ = at;
  store_->update(id_, wall_ms(at), clicks_);
  refresh();
}

void SessionManager::Reset() {
  // Must come before the zeroing, or the stored session would lose its clicks.
  end_session(last_click_);
  clicks_ = 0;
  started_ = ended_ = 0;
  refresh();
}

void SessionManager::ShowCard() {
  if (card) card->set_active(true);
  refresh();
}

void SessionManager::HideCard() {
  if (card) card->set_active(false);
}

void SessionManager::update() {
  const Input& input = require<Input>();
  // A session lasts from its first click to its last: the wait that closes it is no part of it.
  if (input.front_changed() && !input.in_front()) end_session(last_click_);
  if (open_ && time().time() - last_click_ >= end_seconds_) end_session(last_click_);
  refresh();
}

void SessionManager::refresh() {
  // Stands ahead of the early return, so a changed switch takes effect even while the numbers
  // stand still.
  if (counter && counter->active_self() != counter_shown_) counter->set_active(counter_shown_);
  const int seconds = static_cast<int>(std::floor(elapsed_seconds()));
  // The shown values start at -1, so the first call fills the texts.
  if (seconds == shown_seconds_ && clicks_ == shown_clicks_) return;
  shown_seconds_ = seconds;
  shown_clicks_ = clicks_;
  const std::string time_text = minutes_and_seconds(seconds);
  if (counter_clicks) counter_clicks->set_text(std::to_string(clicks_));
  if (counter_time) counter_time->set_text(time_text);
  if (card_clicks) card_clicks->set_text(std::to_string(clicks_));
  if (card_time) card_time->set_text(time_text);
  // Uses the unrounded length: 10 clicks over 7.5 seconds give 80.
  if (card_rate) {
    // A rate over less than a second says nothing.
    card_rate->set_text(seconds < 1 ? std::string("-")
                                    : std::to_string(static_cast<int>(
                                          std::lround(clicks_ * 60.0 / elapsed_seconds()))));
  }
}

// Both keys are written even with no store, as empty arrays.
void SessionManager::add_dump_sections(Json& sections) const {
  Json sessions = Json::array();
  if (store_) {
    for (const StoredSession& s : store_->sessions()) {
      sessions.push_back({{"id", s.id},
                          {"start", s.start_ms},
                          {"end", s.end_ms},
                          {"clicks", s.clicks},
                          {"sound", s.sound},
                          {"dog", s.dog != 0 ? Json(s.dog) : Json(nullptr)}});
    }
  }
  sections["sessions"] = std::move(sessions);
  Json dogs = Json::array();
  if (store_) {
    const std::int64_t current = current_dog();
    for (const Dog& dog : store_->dogs()) {
      dogs.push_back({{"id", dog.id}, {"name", dog.name}, {"current", dog.id == current}});
    }
  }
  sections["dogs"] = std::move(dogs);
}

} // namespace zc::app
