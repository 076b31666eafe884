// Headless interface cost for a screen of 300 images and 300 labels: a full layout, a frame with
// nothing changed, and hit tests, each against an empty frame of the same runtime.
#include "bench/measure.hpp"
#include "engine/ui/ui_system.hpp"

#include <memory>
#include <string>

namespace {

using namespace zc;

void build_screen(Runtime& runtime) {
  SceneObject& root = runtime.create_object("Canvas");
  root.add_component<Canvas>();
  root.add_component<RectTransform>();
  for (int i = 0; i < 300; ++i) {
    const int column = i % 10, row = i / 10;
    const Vec2 at{static_cast<float>(column * 100 - 450), static_cast<float>(row * 60 - 900)};
    SceneObject& cell = root.create_child("Cell" + std::to_string(i));
    auto& rt = cell.add_component<RectTransform>();
    rt.set_size_delta({90, 50});
    rt.set_anchored_position(at);
    cell.add_component<Image>();
    SceneObject& label = cell.create_child("Label");
    auto& lrt = label.add_component<RectTransform>();
    lrt.set_anchors({0, 0}, {1, 1});
    lrt.set_size_delta({0, 0});
    auto& text = label.add_component<Text>();
    text.font_size = 20;
    text.set_text("Item " + std::to_string(i));
  }
}

} // namespace

int main(int argc, char** argv) {
  const auto settings = bench::settings_from_args(argc, argv);
  Runtime runtime;
  runtime.time().set_fixed_delta(1.0 / 60);
  auto& ui = runtime.add_service(std::make_unique<UiSystem>(runtime));
  runtime.run_frame(0);
  const double empty_frame = bench::ns_per_call(settings, [&] { runtime.run_frame(0); });

  build_screen(runtime);
  runtime.run_frame(0);
  ui.ensure_layout(); // glyphs and text layouts are cached from here on
  const double layout = bench::ns_per_call(settings, [&] {
    ui.mark_layout_dirty();
    ui.ensure_layout();
  });
  const double frame = bench::ns_per_call(settings, [&] {
    runtime.run_frame(0);
    ui.ensure_layout();
  });
  int i = 0;
  const double hit = bench::ns_per_call(settings, [&] {
    const Vec2 p{static_cast<float>((i * 37) % 1080), static_cast<float>((i * 53) % 1920)};
    ++i;
    return ui.hit_test(p);
  });
  bench::report("layout, 300 images + 300 labels", layout, empty_frame, "layout");
  bench::report("frame with that screen, nothing changed", frame, empty_frame, "frame");
  bench::report("hit test on that screen", hit, empty_frame, "test");
  return 0;
}
