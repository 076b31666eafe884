#pragma once
// The light and dark themes: every object tagged "dark", shown or hidden, gets its image tinted
// for the theme, every Themed object takes its colours, the background takes its variant, the
// theme switch shows the other theme, and the choice is stored under "DARK".
#include "app/appearance/state_switch.hpp"
#include "engine/core/reflect.hpp"
#include "engine/ui/graphics.hpp"

#include <vector>

namespace zc::app {

class DarkMode : public Component {
public:
  static Handle<DarkMode> Instance;

  std::vector<Handle<SceneObject>> objects;
  Color darkGrey{0.173f, 0.173f, 0.180f, 1};
  Color zorbelBG{1, 1, 1, 1};
  Color BG2{1, 1, 1, 1};
  bool dark = false;
  Handle<SceneObject> gameSettings;
  Handle<SceneObject> rateUs;
  Handle<Image> buttonCircle;
  Handle<Image> buttonIcon;
  Asset<Sprite> lightIcon;
  Asset<Sprite> darkIcon;
  Color darkColor{0.173f, 0.173f, 0.180f, 1};
  Color lightColor{1, 1, 1, 1};
  Handle<Text> ButtonText;
  // The switch beside the theme caption: on in the dark theme.
  Handle<StateSwitch> themeSwitch;
  // The object showing the chosen background.
  Handle<SceneObject> backdrop;
  // The screen's background in each theme: the side bars beside a portrait layout.
  Color lightBackground{0.957f, 0.945f, 0.925f, 1};
  Color darkBackground{0, 0, 0, 1};

  static void describe(Describer<DarkMode>& d);

  void DarkModeButton();
  void SetLastMode();
  void ChangeToLight();
  void ChangeToDark();
  void ChangeIcon();
  void ActivatePages();
  void DeactivatePages();

  // The picture to show for a background in the current theme: the variant of the background
  // inventory's entry that shows either of its looks; a picture no entry has stays as it is.
  Asset<Texture> themed_backdrop(const Asset<Texture>& shown) const;

protected:
  void awake() override;

private:
  void apply(bool to_dark);
  void find_themed();
  void theme_backdrop();
  void store(int value);
};

} // namespace zc::app
