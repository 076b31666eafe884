#pragma once
// The main screen's clicker: a tap on the model plays the click sound and squashes it, the
// device's tilt pushes it sideways, and the skin, click sound and background chosen in the
// galleries are applied, stored and applied again at the next start.
#include "engine/core/reflect.hpp"
#include "engine/physics/physics.hpp"
#include "engine/render/components.hpp"

#include <cstdint>
#include <string>

namespace zc::app {

class APPManager : public Component {
public:
  static Handle<APPManager> Instance;

  Handle<MeshRenderer> rend;

private:
  std::int32_t button = 0; // NOLINT(readability-identifier-naming): the product's field name

public:
  Handle<SceneObject> button_clicker;
  Handle<SceneObject> background;
  Handle<RigidBody> rb;

private:
  Vec2 vTouchPos{0, 0}; // NOLINT(readability-identifier-naming): the product's field name

public:
  std::string click_audio;
  // Raised for every click played, whatever pressed it: the one place clicks are counted from.
  Event clicked;

  static void describe(Describer<APPManager>& d);

  // Applies item `id` of the gallery stored as "current_shop" and remembers it.
  void SetButton(int id);
  // A choice from gallery `gallery`: closes the galleries, then applies and remembers item `id`.
  void choose(int gallery, int id);
  void OpenGallery(int g);
  void GoMenu();
  // The hit test and its response for the tap at vTouchPos.
  void PlayClicker();
  // The response to a hit: the click sound and the squash. Keys and buttons click through here.
  void click();
  // When on, every tap not over the interface clicks, on the model or beside it.
  void set_tap_anywhere(bool on) { tap_anywhere_ = on; }
  bool tap_anywhere() const { return tap_anywhere_; }

  std::int32_t last_button() const { return button; }
  Vec2 touch_position() const { return vTouchPos; }

protected:
  void awake() override;
  void start() override;
  void update() override;

private:
  Routine Squash();
  // Applies and stores item `id` of `gallery`; the galleries and the screen state are left alone.
  void apply_choice(int gallery, int id);
  void apply_skin(int id);
  void apply_background(int id);

  bool tap_anywhere_ = false;
};

} // namespace zc::app
