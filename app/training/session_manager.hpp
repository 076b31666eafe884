#pragma once
// Training sessions: a session starts with the first click after the app came to the front or
// after a stored while without a click, and ends after another stored while without one or when
// the app goes to the back. Every session is stored as it goes (sessions.db beside the
// preferences). The counter pill on the main screen (off until switched on in settings) shows the
// session's clicks and running time; a tap on it opens the session card.
#include "app/training/session_store.hpp"
#include "engine/core/reflect.hpp"
#include "engine/ui/graphics.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace zc {
class Prefs;
}

namespace zc::app {

class SessionManager : public Component {
public:
  static Handle<SessionManager> Instance;

  // The whiles a trainer picks from, in seconds, and the one taken when none is stored.
  static constexpr int kIdleSteps[] = {30, 60, 120, 180, 300};
  static constexpr int kDefaultIdleSeconds = 120;

  Handle<SceneObject> counter;
  Handle<Text> counter_clicks;
  Handle<Text> counter_time;
  Handle<SceneObject> card;
  Handle<Text> card_clicks;
  Handle<Text> card_time;
  Handle<Text> card_rate;

  static void describe(Describer<SessionManager>& d);

  // One click of the clicker.
  void Click();
  void ShowCard();
  void HideCard();
  // Ends the session as it stands; the next click starts a new one.
  void Reset();
  // Takes the stored counter switch and idle times again.
  void read_settings();

  // The stored idle time under `key` (a pref key), and the step after it (after the last, the
  // first).
  static int idle_seconds(const Prefs& prefs, const char* key);
  static int next_idle_step(int seconds);

  bool session_open() const { return open_; }
  int clicks() const { return clicks_; }
  // The shown session's length: up to now while it runs, else as it ended.
  double elapsed_seconds() const;
  const SessionStore* store() const { return store_.get(); }
  SessionStore* store() { return store_.get(); }
  // The sessions' clock: Unix milliseconds following the game clock.
  std::int64_t now_ms() const;
  // The dog new sessions belong to: a stored one, or 0.
  std::int64_t current_dog() const;
  void set_current_dog(std::int64_t id);

  void add_dump_sections(Json& sections) const override;

protected:
  void awake() override;
  void start() override;
  void update() override;
  void on_destroy() override;

private:
  void end_session(double at);
  std::int64_t wall_ms(double game_time) const;
  void refresh();

  std::unique_ptr<SessionStore> store_;
  std::int64_t origin_ms_ = 0; // Unix milliseconds at game time 0
  bool open_ = false;
  std::int64_t id_ = 0;
  int clicks_ = 0;
  double started_ = 0;
  double last_click_ = 0;
  double ended_ = 0;
  int shown_seconds_ = -1;
  int shown_clicks_ = -1;
  int listener_ = 0;
  double gap_seconds_ = kDefaultIdleSeconds;
  double end_seconds_ = kDefaultIdleSeconds;
  bool counter_shown_ = false;
};

} // namespace zc::app
