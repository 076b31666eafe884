#pragma once
// A colour (and optionally a sprite) per theme for the image or text on this object. It takes the
// current theme whenever it is shown, so objects built or hidden while the theme changed still
// match; DarkMode recolours the shown ones when the theme changes.
#include "engine/core/reflect.hpp"
#include "engine/ui/graphics.hpp"

namespace zc::app {

class Themed : public Component {
public:
  Color light{1, 1, 1, 1};
  Color dark{1, 1, 1, 1};
  Asset<Sprite> lightSprite; // null: the sprite is left alone
  Asset<Sprite> darkSprite;

  static void describe(Describer<Themed>& d);

  void Apply(bool to_dark);
  // The theme now: the live DarkMode's, else the stored one (before the main scene exists).
  static bool current_is_dark(Runtime& runtime);

protected:
  void on_enable() override;
};

} // namespace zc::app
