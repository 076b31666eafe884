// A gallery builds its whole content inside its start, so the frame it starts in carries the
// build. Here: 1,000 ordinary items with a level break every 50, a three-member pack every 100
// and a divider every 250, from the real templates; the starting frame is timed against an empty
// frame and against one frame at the 300 fps the app asks for. The first layout of the built
// gallery, paid when it is shown, is timed too.
#include "app/gallery/gallery.hpp"
#include "app/register.hpp"
#include "bench/measure.hpp"
#include "engine/assets/asset_database.hpp"
#include "engine/assets/scene_builder.hpp"
#include "engine/core/component_registry.hpp"
#include "engine/render/assets.hpp"
#include "engine/ui/ui_system.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zc;
using app::ButtonStates;
using app::ItemSO;

constexpr int kItems = 1000;
constexpr double kFrameAt300Fps = 1e9 / 300;

Asset<ItemSO> entry(std::string name, ButtonStates state, AssetDatabase& db) {
  auto e = std::make_shared<ItemSO>();
  e->state = state;
  e->buttonBG = db.load<Sprite>("gen/ui/tile_light.png");
  e->icon = db.load<Sprite>("gen/sounds/sound_1_icon.png");
  return {e, "", std::move(name)};
}

Asset<app::GalleryShop> inventory(AssetDatabase& db) {
  auto shop = std::make_shared<app::GalleryShop>();
  auto& entries = shop->shopInventory;
  for (int i = 1; i <= kItems; ++i) {
    entries.push_back(entry("Item " + std::to_string(i), ButtonStates::Open, db));
    if (i % 50 == 0) entries.push_back(entry("Level", ButtonStates::Level, db));
    if (i % 100 == 0) {
      auto pack = entry("Pack", ButtonStates::Pack, db);
      pack->packTitle = "Pack " + std::to_string(i / 100);
      for (int m = 0; m < 3; ++m) {
        auto member = entry("Member " + std::to_string(m), ButtonStates::Open, db);
        member->id = m + 1;
        pack->packItems.push_back(member);
      }
      entries.push_back(pack);
    }
    if (i % 250 == 0) entries.push_back(entry("More", ButtonStates::Divider, db));
  }
  return {shop, "", "Bench"};
}

double ns_since(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
}

} // namespace

int main(int argc, char** argv) {
  const auto settings = bench::settings_from_args(argc, argv);
  register_ui_components();
  app::register_components();
  Runtime runtime;
  runtime.time().set_fixed_delta(1.0 / 300);
  auto& ui = runtime.add_service(std::make_unique<UiSystem>(runtime));
  AssetDatabase db(ZC_CONTENT_DIR, runtime);
  db.mount("gen", ZC_GENERATED_CONTENT_DIR);
  register_template_loader(db);
  register_render_assets(db);
  register_ui_assets(db);
  const auto prefab = db.load<Template>("templates/gallery/gallery_prefab.json");
  const auto shop = inventory(db);

  SceneObject& canvas = runtime.create_object("Canvas");
  canvas.add_component<Canvas>();
  canvas.add_component<RectTransform>();
  runtime.run_frame(0);
  const double empty_frame = bench::ns_per_call(settings, [&] { runtime.run_frame(0); });

  const int rounds = settings.batches * 3;
  std::vector<double> build, layout;
  std::size_t objects = 0;
  for (int r = 0; r < rounds; ++r) {
    SceneObject& copy = instantiate(runtime, prefab, &canvas);
    auto* gallery = copy.get_component<app::Gallery>();
    gallery->shop = shop;
    auto begin = std::chrono::steady_clock::now();
    runtime.run_frame(0); // starts the gallery: the whole build
    build.push_back(ns_since(begin));
    if (gallery->object().active_self() || gallery->bts.size() != kItems) {
      std::fprintf(stderr, "the gallery did not build and hide in its first frame\n");
      return 1;
    }
    objects = gallery->contentPanel->child_count();
    copy.set_active(true);
    begin = std::chrono::steady_clock::now();
    ui.ensure_layout();
    layout.push_back(ns_since(begin));
    copy.destroy();
    runtime.run_frame(0);
  }
  std::sort(build.begin(), build.end());
  std::sort(layout.begin(), layout.end());
  const double build_median = build[build.size() / 2];
  std::printf("gallery of %d items (+%d pack members), %zu children of the content panel\n", kItems,
              kItems / 100 * 3, objects);
  bench::report("frame that builds the gallery, best", build.front(), empty_frame, "frame");
  bench::report("frame that builds the gallery, median", build_median, empty_frame, "frame");
  bench::report("first layout once shown, median", layout[layout.size() / 2], empty_frame,
                "layout");
  std::printf("build frame (median) / one frame at 300 fps (%.0f ns): x%.3f\n", kFrameAt300Fps,
              build_median / kFrameAt300Fps);
  return 0;
}
