#pragma once
// Placeholder content for the runtime until the app's own scenes arrive: a boot object that
// survives scene changes and hands over to the next scene, and a spinning object.
#include "engine/core/reflect.hpp"

namespace zc::demo {

class DemoBoot : public Component {
public:
  static Handle<DemoBoot> Instance;

  // Seconds after start when the next scene loads.
  float handOverAfter = 0.5f;
  int nextScene = 1;
  int ticks = 0;

  static void describe(Describer<DemoBoot>& d);

protected:
  void awake() override;
  void start() override;
  void on_destroy() override;

private:
  Routine hand_over();
};

class Spinner : public Component {
public:
  Vec3 degreesPerSecond{0, 90, 0};
  static void describe(Describer<Spinner>& d);

  void SetSpeed(float degrees_per_second) { degreesPerSecond.y = degrees_per_second; }

protected:
  void update() override;
};

void register_components();

} // namespace zc::demo
