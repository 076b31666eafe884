#pragma once
// A trainer's ways to click, stored as preferences and applied from the main screen's start: keys
// of a keyboard or remote and a game controller's face buttons click as a tap on the model does
// (while the main screen shows; the back key keeps its own meaning), and a tap anywhere beside the
// model can click too.
#include "engine/core/reflect.hpp"

namespace zc::app {

class ClickOptions : public Component {
public:
  static Handle<ClickOptions> Instance;

  static void describe(Describer<ClickOptions>& d);

  bool click_with_buttons() const { return clickWithButtons; }
  void set_click_with_buttons(bool on);
  bool tap_anywhere() const { return tapAnywhere; }
  void set_tap_anywhere(bool on);

protected:
  void awake() override;
  void start() override;
  void update() override;

private:
  bool clickWithButtons = true; // NOLINT(readability-identifier-naming): the content's field name
  bool tapAnywhere = false;     // NOLINT(readability-identifier-naming): the content's field name
};

} // namespace zc::app
