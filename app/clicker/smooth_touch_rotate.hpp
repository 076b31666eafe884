#pragma once
// Turns its object about its up axis with a one-finger horizontal drag, stops while the finger
// rests and eases the object back to the identity rotation while nothing touches the screen.
#include "engine/core/reflect.hpp"

namespace zc::app {

class SmoothTouchRotate : public Component {
public:
  // Degrees per pixel of finger movement in one frame.
  float rotationSpeed = 0.2f;

private:
  Vec3 theSpeed{0, 0, 0}; // NOLINT(readability-identifier-naming): the product's field name
  bool isDragging = true; // NOLINT(readability-identifier-naming): the product's field name

public:
  // Fraction per second of the way back to rest.
  float slowRotationSpeed = 0.2f;

  static void describe(Describer<SmoothTouchRotate>& d);

  Vec3 speed() const { return theSpeed; }
  bool dragging() const { return isDragging; }

protected:
  void update() override;
};

} // namespace zc::app
