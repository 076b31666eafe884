#pragma once
// A colour (and optionally a sprite) per theme for the image or text on this object, and
// optionally the pressed tint of its button: a tint darkens a light surface but has to lighten a
// dark one to show. It takes the current theme whenever it is shown, so objects built or hidden
// while the theme changed still match; DarkMode recolours the shown ones when the theme changes.
#include "engine/core/reflect.hpp"
#include "engine/ui/graphics.hpp"

namespace zc::app {

class Themed : public Component {
public:
  Color light{1, 1, 1, 1};
  Color dark{1, 1, 1, 1};
  Asset<Sprite> lightSprite; // null: the sprite is left alone
  Asset<Sprite> darkSprite;
  Color lightPressed{0, 0, 0, 0}; // alpha 0: the button's pressed tint is left alone
  Color darkPressed{0, 0, 0, 0};

  static void describe(Describer<Themed>& d);

  void Apply(bool to_dark);
  // The theme now: the live DarkMode's, else the stored one (before the main scene exists).
  static bool current_is_dark(Runtime& runtime);

protected:
  void on_enable() override;
};

} // namespace zc::app
