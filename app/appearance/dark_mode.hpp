#pragma once
// The light and dark themes: every active object tagged "dark" gets its image tinted for the
// theme, the theme switch shows the other theme, and the choice is stored under "DARK".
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

  static void describe(Describer<DarkMode>& d);

  void DarkModeButton();
  void SetLastMode();
  void ChangeToLight();
  void ChangeToDark();
  void ChangeIcon();
  void ActivatePages();
  void DeactivatePages();

protected:
  void awake() override;

private:
  void apply(bool to_dark);
  void find_themed();
  void store(int value);
};

} // namespace zc::app
