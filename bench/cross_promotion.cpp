// The more-games feed and panels on the main thread, headless, with the binary's own services and
// a feed of 20 apps from a loopback server:
//  - the frames while the 20 icons arrive (PNGs of 1024 x 1024, the largest accepted), paced at
//    300 fps as the app runs: decoding happens on the workers, so the slowest of these frames is
//    set against one frame at 300 fps and against decoding one icon on the main thread;
//  - a fill: four containers (the three fixed strips and an open gallery's panel) of 20 app
//    buttons each from the real templates, replacing the previous fill's, timed as the frame it
//    happens in against an empty frame and against one frame at 300 fps.
#include "app/cross_promotion/cross_promo_populate.hpp"
#include "app/cross_promotion/crosspromotion.hpp"
#include "app/register.hpp"
#include "bench/measure.hpp"
#include "engine/app/services.hpp"
#include "engine/assets/scene_builder.hpp"
#include "engine/core/component_registry.hpp"
#include "engine/render/assets.hpp"
#include "tests/support/more_games_scene.hpp"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zc;
using Clock = std::chrono::steady_clock;

constexpr int kEntries = 20;
constexpr int kIconSide = 1024;
constexpr double kFrameAt300FpsNs = 1e9 / 300;

double ns(Clock::duration d) { return std::chrono::duration<double, std::nano>(d).count(); }

std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A soft gradient with a little texture, about what an app icon compresses to.
std::string icon_png(const bench::TempFolder& folder) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kIconSide) * kIconSide * 4);
  for (int y = 0; y < kIconSide; ++y) {
    for (int x = 0; x < kIconSide; ++x) {
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * kIconSide + x) * 4];
      p[0] = static_cast<std::uint8_t>(x / 4);
      p[1] = static_cast<std::uint8_t>(y / 4);
      p[2] = static_cast<std::uint8_t>((x ^ y) & 0x3f);
      p[3] = 255;
    }
  }
  const auto file = folder.path / "icon.png";
  if (!save_png(file, kIconSide, kIconSide, rgba)) return {};
  return read_all(file);
}

} // namespace

int main(int argc, char** argv) {
  const auto settings = bench::settings_from_args(argc, argv);
  bench::TempFolder folder;
  const std::string icon = icon_png(folder);
  if (icon.empty()) {
    std::fprintf(stderr, "cannot write the icon\n");
    return 1;
  }

  httplib::Server server;
  // Every icon request served at once, as a CDN would; the default pool is smaller than the
  // client's connections and would park some behind others' keep-alive.
  server.new_task_queue = [] { return new httplib::ThreadPool(kEntries + 4); };
  const int port = server.bind_to_any_port("127.0.0.1");
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/promo/";
  std::string items;
  for (int i = 0; i < kEntries; ++i) {
    const std::string n = std::to_string(i);
    if (i) items += ",";
    items.append(R"({"icon": ")").append(base).append("icons/").append(n);
    items.append(R"(.png", "link": "https://store.example/)").append(n);
    items.append(R"(", "name": "App )").append(n).append("\"}");
  }
  const std::string document = R"({"Items": [)" + items + "]}";
  server.Get(R"(/promo/icons/.*)", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(icon, "image/png");
  });
  server.Get(R"(/promo/[^/]*\.json)", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(document, "application/json");
  });
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  {
    std::ofstream(folder.path / "settings.json")
        << R"({"crossPromotionFeedUrl": ")" << base << "\"}";
  }
  register_engine_components();
  app::register_components();
  Runtime runtime;
  runtime.time().set_fixed_delta(1.0 / 300);
  ServiceOptions options;
  options.content_dir = ZC_CONTENT_DIR;
  options.generated_dir = ZC_GENERATED_CONTENT_DIR;
  options.data_dir = folder.path / "data";
  options.settings_file = folder.path / "settings.json";
  options.env = [](const char*) { return std::optional<std::string>(); };
  auto services = build_services(runtime, std::move(options));
  if (!services) {
    std::fprintf(stderr, "%s\n", services.error().c_str());
    return 1;
  }

  runtime.run_frame(0);
  const double empty_frame = bench::ns_per_call(settings, [&] { runtime.run_frame(0); });
  const double decode_on_main = bench::ns_per_call(settings, [&] {
    if (!decode_texture(std::as_bytes(std::span(icon.data(), icon.size())), "icon", {}))
      std::abort();
  });

  auto scene = std::make_unique<Scene>("bench.json");
  for (auto& root :
       build_objects(Json::parse(zc::test::kMoreGamesScene), *services->assets, "bench.json")) {
    scene->add_root(std::move(root));
  }
  runtime.replace_active_scene(std::move(scene));
  const double started = runtime.time().time();
  auto* feed = runtime.find_path("/Promo")->get_component<app::Crosspromotion>();
  auto* populate = runtime.find_path("/Promo")->get_component<app::CrossPromoPopulate>();
  const std::vector<SceneObject*> containers = {
      runtime.find_path("/Canvas/Main/Content"), runtime.find_path("/Canvas/Ribbon/Content"),
      runtime.find_path("/Canvas/Exit/Content"), runtime.find_path("/Canvas/GalleryPanel/Content")};

  // The icons arrive, frames paced at 300 fps.
  const auto arrived = [&] {
    return feed->sprites.size() == kEntries &&
           std::all_of(feed->sprites.begin(), feed->sprites.end(),
                       [](const Asset<Sprite>& s) { return static_cast<bool>(s); });
  };
  std::vector<double> arriving;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  auto next = Clock::now();
  while (!arrived()) {
    if (Clock::now() > deadline || runtime.time().time() - started > 5.5) {
      std::fprintf(stderr, "the icons did not arrive before the first fill\n");
      return 1;
    }
    const auto begin = Clock::now();
    runtime.run_frame(0);
    if (!feed->data.empty()) arriving.push_back(ns(Clock::now() - begin));
    next += std::chrono::nanoseconds(static_cast<long>(kFrameAt300FpsNs));
    std::this_thread::sleep_until(next);
  }

  // Fills: the first one 6 s after the start, then one per new cycle, each replacing the last.
  const auto filled_frame = [&]() -> std::optional<double> {
    for (int frame = 0; frame < 3000; ++frame) {
      const SceneObject* before = containers[0]->child_count() ? &containers[0]->child(0) : nullptr;
      const auto begin = Clock::now();
      runtime.run_frame(0);
      const double took = ns(Clock::now() - begin);
      if (containers[0]->child_count() && &containers[0]->child(0) != before) return took;
    }
    return std::nullopt;
  };
  std::vector<double> fills;
  const int rounds = settings.batches * 3;
  for (int r = 0; r < rounds; ++r) {
    if (r > 0) populate->Start();
    const auto took = filled_frame();
    const bool complete = std::all_of(containers.begin(), containers.end(), [](SceneObject* c) {
      return c->child_count() == kEntries && c->child(0).name() == "AppButton";
    });
    if (!took || !complete) {
      std::fprintf(stderr, "round %d: the fill did not leave %d buttons in every container\n", r,
                   kEntries);
      return 1;
    }
    fills.push_back(*took);
  }
  server.stop();
  serving.join();

  std::printf("%d icons of %d x %d over loopback, decoded on the workers, %zu frames until all "
              "were in (baseline: one frame at 300 fps)\n",
              kEntries, kIconSide, kIconSide, arriving.size());
  bench::report("frame while icons arrive, median", bench::percentile(arriving, 0.5),
                kFrameAt300FpsNs, "frame");
  bench::report("frame while icons arrive, slowest",
                *std::max_element(arriving.begin(), arriving.end()), kFrameAt300FpsNs, "frame");
  bench::report("one icon decoded on the main thread instead", decode_on_main, kFrameAt300FpsNs,
                "frame");
  std::printf("fill of 4 containers x %d app buttons, %d fills\n", kEntries, rounds);
  bench::report("frame that fills, best", *std::min_element(fills.begin(), fills.end()),
                empty_frame, "frame");
  bench::report("frame that fills, median", bench::percentile(fills, 0.5), empty_frame, "frame");
  std::printf("fill frame (median) / one frame at 300 fps (%.0f ns): x%.3f\n", kFrameAt300FpsNs,
              bench::percentile(fills, 0.5) / kFrameAt300FpsNs);
  return 0;
}
