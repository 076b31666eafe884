// Frame time of the GL renderer in a real window (run it under Xvfb for llvmpipe): a frame with
// one textured, lit sphere and 600 textured 2-D quads against an empty frame, both measured
// here. Each frame includes the present.
#include "bench/measure.hpp"
#include "engine/app/frame_pacer.hpp"
#include "engine/app/sdl_window.hpp"
#include "engine/render/components.hpp"
#include "engine/render/gl_renderer.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

using namespace zc;

std::shared_ptr<Texture> checker(int size, std::uint8_t tint) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size * size * 4));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const bool on = ((x / 8) + (y / 8)) % 2 == 0;
      std::uint8_t* p = &rgba[static_cast<std::size_t>(y * size + x) * 4];
      p[0] = on ? 255 : tint;
      p[1] = on ? tint : 40;
      p[2] = 128;
      p[3] = 255;
    }
  }
  return std::make_shared<Texture>(size, size, std::move(rgba), "checker");
}

std::shared_ptr<Mesh> sphere(int rings, int segments) {
  auto mesh = std::make_shared<Mesh>();
  SubMesh sub;
  for (int r = 0; r <= rings; ++r) {
    const float theta =
        std::numbers::pi_v<float> * static_cast<float>(r) / static_cast<float>(rings);
    for (int s = 0; s <= segments; ++s) {
      const float phi =
          2 * std::numbers::pi_v<float> * static_cast<float>(s) / static_cast<float>(segments);
      const Vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta),
                   std::sin(theta) * std::sin(phi));
      const Vec2 uv(static_cast<float>(s) / static_cast<float>(segments),
                    static_cast<float>(r) / static_cast<float>(rings));
      sub.vertices.push_back({n, n, uv});
    }
  }
  const auto row = static_cast<std::uint32_t>(segments + 1);
  for (std::uint32_t r = 0; r < static_cast<std::uint32_t>(rings); ++r) {
    for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(segments); ++s) {
      const std::uint32_t a = r * row + s, b = a + row, c = b + 1, d = a + 1;
      for (std::array<std::uint32_t, 3> t : {std::array{a, b, c}, std::array{a, c, d}}) {
        // Fronts wind clockwise seen from outside.
        const Vec3 pa = sub.vertices[t[0]].position, pb = sub.vertices[t[1]].position,
                   pc = sub.vertices[t[2]].position;
        if (glm::dot(glm::cross(pc - pa, pb - pa), pa + pb + pc) < 0) std::swap(t[1], t[2]);
        sub.indices.insert(sub.indices.end(), t.begin(), t.end());
      }
    }
  }
  mesh->sub_meshes.push_back(std::move(sub));
  return mesh;
}

struct Quads {
  std::vector<std::shared_ptr<Texture>> textures;
  int count = 600;
  int run = 150; // quads in a row that share a texture
  void draw(Draw2D& d) const {
    std::array<Vertex2D, 4> v;
    const std::array<std::uint32_t, 6> idx{0, 1, 2, 0, 2, 3};
    for (int i = 0; i < count; ++i) {
      const int column = i % 20, row = i / 20;
      const float x = static_cast<float>(column) * 27, y = static_cast<float>(row) * 32;
      v[0] = {{x, y}, {0, 0}, {1, 1, 1, 0.9f}};
      v[1] = {{x + 24, y}, {1, 0}, {1, 1, 1, 0.9f}};
      v[2] = {{x + 24, y + 24}, {1, 1}, {1, 1, 1, 0.9f}};
      v[3] = {{x, y + 24}, {0, 1}, {1, 1, 1, 0.9f}};
      d.triangles(textures[static_cast<std::size_t>(i / run) % textures.size()].get(), v, idx);
    }
  }
};

// Frames per second the main loop's pacing reaches at `fps`, with the median and the 99th
// percentile frame interval.
void report_pacing(const char* what, int fps, double seconds, const std::function<void()>& frame) {
  using clock = std::chrono::steady_clock;
  FramePacer pacer;
  std::vector<double> intervals;
  auto last = clock::now();
  const auto begin = last;
  while (std::chrono::duration<double>(clock::now() - begin).count() < seconds) {
    frame();
    pacer.wait(fps);
    const auto now = clock::now();
    intervals.push_back(std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  }
  const double total = std::chrono::duration<double>(last - begin).count();
  std::sort(intervals.begin(), intervals.end());
  std::printf("paced to %d fps, %-34s %7.1f fps, interval median %.3f ms, p99 %.3f ms\n", fps, what,
              static_cast<double>(intervals.size()) / total, intervals[intervals.size() / 2],
              intervals[intervals.size() * 99 / 100]);
}

} // namespace

int main(int argc, char** argv) {
  const auto settings = bench::settings_from_args(argc, argv);
  auto window = std::make_unique<SdlWindow>();
  if (auto opened = window->open("render bench", 540, 960); !opened) {
    std::fprintf(stderr, "no window: %s\n", opened.error().c_str());
    return 1;
  }
  Runtime runtime;
  SdlWindow& surface = runtime.add_service(std::move(window));
  auto made = GlRenderer::create(surface);
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().c_str());
    return 1;
  }
  auto gl = std::move(made).value();
  GlRenderer& renderer = *gl;
  runtime.add_service<Renderer>(std::move(gl));
  runtime.time().set_target_frame_rate(0);
  // Drawn every time: an unchanged frame is not drawn again, measured apart at the end.
  auto frame = [&] {
    renderer.redraw();
    runtime.run_frame(1.0 / 60);
  };
  auto unchanged_frame = [&] { runtime.run_frame(1.0 / 60); };

  SceneObject& camera = runtime.create_object("Camera");
  camera.transform().set_position({0, 0, -4});
  camera.add_component<Camera>();
  const double empty = bench::ns_per_call(settings, frame);
  const double pacing_seconds = settings.seconds_per_batch * 10;
  report_pacing("empty frame:", 300, pacing_seconds, frame);

  SceneObject& ball = runtime.create_object("Ball");
  runtime.create_object("Light").add_component<Light>().transform().set_euler_angles({40, 30, 0});
  auto& mesh_renderer = ball.add_component<MeshRenderer>();
  mesh_renderer.mesh.ptr = sphere(48, 96);
  Material plastic;
  plastic.main_texture.ptr = checker(256, 90);
  plastic.glossiness = 0.8f;
  mesh_renderer.materials() = {plastic};
  const double mesh_only = bench::ns_per_call(settings, frame);
  report_pacing("lit sphere:", 300, pacing_seconds, frame);
  Quads quads;
  for (int i = 0; i < 4; ++i)
    quads.textures.push_back(checker(64, static_cast<std::uint8_t>(i * 60)));
  bool alternate = false;
  renderer.add_2d_pass([&](Draw2D& d) {
    quads.run = alternate ? 1 : 150;
    quads.draw(d);
  });
  const double full = bench::ns_per_call(settings, frame);
  const auto batched = renderer.last_frame();
  alternate = true;
  const double worst = bench::ns_per_call(settings, frame);
  const auto unbatched = renderer.last_frame();
  const double skipped = bench::ns_per_call(settings, unchanged_frame);

  std::printf("empty frame (clear + present)                        %10.3f ms\n", empty / 1e6);
  bench::report("lit textured sphere (9k triangles)", mesh_only, empty, "frame");
  bench::report("sphere + 600 quads, 4 textures", full, empty, "frame");
  std::printf("  %d mesh draw(s), %d 2-D batch(es), %d 2-D vertices\n", batched.mesh_draws,
              batched.batches_2d, batched.vertices_2d);
  bench::report("same, texture changes every quad", worst, empty, "frame");
  std::printf("  %d 2-D batch(es)\n", unbatched.batches_2d);
  bench::report("same, unchanged (gathered, not drawn)", skipped, empty, "frame");
  return 0;
}
