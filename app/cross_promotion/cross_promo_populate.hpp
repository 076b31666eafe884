#pragma once
// The more-games buttons: one app button per feed entry, in feed order, in each of the three
// fixed containers and in every active object tagged "cp_panel" (the open gallery's panel). It
// fills them a few seconds after it starts and again after each opening of a gallery.
#include "engine/assets/scene_builder.hpp"
#include "engine/core/reflect.hpp"

#include <vector>

namespace zc::app {

class CrossPromoPopulate : public Component {
public:
  static Handle<CrossPromoPopulate> Instance;

  // Its root's button takes the tap, the first child of its first child shows the icon and its
  // first text label the name.
  Asset<Template> appbutton;
  Handle<SceneObject> panelCrossPromo;
  Handle<SceneObject> panelCrossButton;
  Handle<SceneObject> panelCrossExit;
  // Carries the scroll view that is moved to the end after each fill.
  Handle<SceneObject> buttonScrollRect;

  static void describe(Describer<CrossPromoPopulate>& d);

  // The start-up step, which APPManager::OpenGallery runs again: a new wait-and-fill cycle.
  // Cycles already running go on to their end.
  void Start();
  Routine CheckData();
  Routine GetItems();
  Routine ScrollToLeft();

protected:
  void awake() override;
  void start() override;

private:
  void add_button(SceneObject* container, int index);
};

// A more-games panel that shows only once a fill has given its container app buttons: `parts`
// (a title, a frame, the strip) show while `container` holds at least one and `emptyParts` (a
// note) while it holds none, so no empty frame or placeholder is ever on screen. The container
// itself stays as it is, so that the fill still finds it.
class MoreGamesPanel : public Component {
public:
  Handle<SceneObject> container;
  std::vector<Handle<SceneObject>> parts;
  std::vector<Handle<SceneObject>> emptyParts;

  static void describe(Describer<MoreGamesPanel>& d);

  bool filled() const;

protected:
  void on_enable() override { refresh(); }
  void update() override { refresh(); }

private:
  void refresh();
};

} // namespace zc::app
