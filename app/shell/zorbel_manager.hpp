#pragma once
// The app controller: lives from the first frame to the last (it survives scene changes), holds
// the configuration, the current screen state and the panels of the app shell, and answers the
// back key by closing what is on top.
#include "app/shell/config.hpp"
#include "app/shell/screen_state.hpp"
#include "engine/core/reflect.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace zc::app {

class ZorbelManager : public Component {
public:
  static Handle<ZorbelManager> Instance;

  std::string State;
  Handle<SceneObject> LoadingCanvas;
  Handle<SceneObject> RateUsPanel;
  Handle<SceneObject> SettingsMenu;
  Handle<SceneObject> CP_Ribbon;
  Handle<SceneObject> exitPopUp;
  Handle<SceneObject> tamsel_help;
  Asset<ZorbelConfig> zorbelConfig;
  bool open = false;

  static void describe(Describer<ZorbelManager>& d);

  void SetAppStates(std::string state);
  void OpenSettings();
  void OpenRibbon();
  void CloseRibbon();
  void MoreGamesButtonSwitch();
  void ExitApp();
  void RateUs();
  void PrivacyPolicy();
  // Hides the rating panel and returns to the screen it was opened from: the main screen for the
  // start prompt, the settings sheet for the settings row.
  void CloseRating();

  // One press of the back key: one step of the state table.
  void HandleBackKey();
  // True once per press: the back key went down this frame and nobody has answered it yet. The
  // open gallery listens to the key as well, and one press must move exactly one step.
  bool TakeBackPress();

  // What the back key does in a state the shell does not know, or in "GALLERY": whoever shows that
  // screen registers how to close it, so that the shell needs to know nothing of it. The closer
  // returns false once its screen is gone; then (and in "GALLERY" without one) the key returns
  // to "MENU".
  void set_closer(const std::string& state, std::function<bool()> closer) {
    closers_[state] = std::move(closer);
  }

protected:
  void awake() override;
  void start() override;
  void update() override;

private:
  std::uint64_t back_answered_frame_ = 0;
  std::map<std::string, std::function<bool()>> closers_;
  std::string rating_return_ = screen::kSettings;
};

// The app's configuration, or null before the controller (or its configuration) is there.
const ZorbelConfig* app_config();

} // namespace zc::app
