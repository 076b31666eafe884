#pragma once
// The loading screen: product name and icon over the stored theme's background, a bar that
// fills with elapsed time, and the hand-over to the menu one second after it started.
#include "engine/core/reflect.hpp"
#include "engine/ui/controls.hpp"
#include "engine/ui/graphics.hpp"

namespace zc::app {

class Loading : public Component {
public:
  Handle<Slider> slide;
  Handle<Text> title;
  Handle<SceneObject> icon;
  Color bgColor{0.957f, 0.945f, 0.925f, 1};
  Handle<Image> bg;

  static void describe(Describer<Loading>& d);

  float current_time() const { return currentTime; }

protected:
  void start() override;
  void update() override;

private:
  Routine hand_over();

  float currentTime = 0; // NOLINT(readability-identifier-naming): the product's field name
};

} // namespace zc::app
