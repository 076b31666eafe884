// Cost of the runtime's frame against a plain loop of the same virtual calls on the same
// components, and of instantiate against a plain loop of virtual calls over as many objects.
#include "bench/measure.hpp"
#include "engine/core/component_registry.hpp"
#include "engine/core/describer_impl.hpp"
#include "engine/core/runtime.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace zc;

class Counter : public Component {
public:
  int ticks = 0;
  float speed = 1;
  Handle<SceneObject> target;
  static void describe(Describer<Counter>& d) {
    d.field("ticks", &Counter::ticks)
        .field("speed", &Counter::speed)
        .field("target", &Counter::target);
  }

  // Public for the baseline's plain loop; the runtime calls it as any component's.
  void update() override { ++ticks; }
};

struct PlainBase {
  virtual ~PlainBase() = default;
  virtual void update() = 0;
};
struct PlainCounter : PlainBase {
  int ticks = 0;
  void update() override { ++ticks; }
};

double plain_loop_ns_per_call(const bench::Settings& s, int count) {
  std::vector<std::unique_ptr<PlainBase>> objects;
  objects.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) objects.push_back(std::make_unique<PlainCounter>());
  return bench::ns_per_call(s,
                            [&] {
                              for (auto& o : objects) o->update();
                            }) /
         count;
}

void frame_cost(const bench::Settings& s) {
  constexpr int kObjects = 10000;
  Runtime runtime;
  runtime.time().set_fixed_delta(1.0 / 60);
  std::vector<Counter*> counters;
  counters.reserve(kObjects);
  for (int i = 0; i < kObjects; ++i) {
    counters.push_back(&runtime.create_object("o" + std::to_string(i)).add_component<Counter>());
  }
  runtime.run_frame(0);
  const double frame_ns = bench::ns_per_call(s, [&] { runtime.run_frame(0); });
  const double plain_ns = bench::ns_per_call(s, [&] {
    for (Counter* c : counters) c->update();
  });
  bench::report("frame, 10000 objects with an updating component", frame_ns / kObjects,
                plain_ns / kObjects, "object");
}

void instantiate_cost(const bench::Settings& s) {
  constexpr int kTemplateObjects = 50;
  constexpr int kCopies = 1000;
  register_component<Counter>("Counter");
  SceneObject prefab("Prefab");
  prefab.add_component<Counter>();
  for (int i = 1; i < kTemplateObjects; ++i) {
    SceneObject& child = prefab.create_child("child" + std::to_string(i));
    child.add_component<Counter>().target = &prefab;
  }
  // Only the copies are timed; tearing the runtime down afterwards is not.
  double ns = 1e300;
  for (int batch = 0; batch < s.batches; ++batch) {
    Runtime runtime;
    SceneObject& parent = runtime.create_object("parent");
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < kCopies; ++i) runtime.instantiate(prefab, &parent);
    const auto end = std::chrono::steady_clock::now();
    ns = std::min(ns, std::chrono::duration<double, std::nano>(end - begin).count());
  }
  bench::report("instantiate a 50-object template 1000 times", ns / (kTemplateObjects * kCopies),
                plain_loop_ns_per_call(s, kTemplateObjects * kCopies), "object");
}

} // namespace

int main(int argc, char** argv) {
  const auto settings = bench::settings_from_args(argc, argv);
  frame_cost(settings);
  instantiate_cost(settings);
  return 0;
}
