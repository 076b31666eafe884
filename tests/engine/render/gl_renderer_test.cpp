// The GL renderer in this process, drawing into a small window on a virtual X display (the test
// binary runs under xvfb-run); frames are read back through its screenshots.
#include "engine/app/sdl_window.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/components.hpp"
#include "engine/render/gl_renderer.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zc::test {
namespace {

constexpr int kSize = 64; // window pixels

// One texel with smoothing off gives a quad a single flat colour, so tests can compare exact
// bytes.
std::shared_ptr<Texture> plain(std::array<std::uint8_t, 4> rgba) {
  auto t = std::make_shared<Texture>(1, 1, std::vector<std::uint8_t>(rgba.begin(), rgba.end()), "");
  t->smooth = false;
  return t;
}

constexpr std::array<std::uint8_t, 4> kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255},
    kBlue{0, 0, 255, 255};

// Fills the full height from x0 to x1, with the texture stretched across once. White vertex
// colours leave the texture's own colours unchanged.
void quad(Draw2D& d, const Texture* texture, float x0, float x1) {
  const float y1 = kSize;
  const std::array<Vertex2D, 4> v{{{{x0, 0}, {0, 0}, {1, 1, 1, 1}},
                                   {{x1, 0}, {1, 0}, {1, 1, 1, 1}},
                                   {{x1, y1}, {1, 1}, {1, 1, 1, 1}},
                                   {{x0, y1}, {0, 1}, {1, 1, 1, 1}}}};
  // Two triangles that share the diagonal from corner 0 to corner 2.
  const std::array<std::uint32_t, 6> idx{0, 1, 2, 0, 2, 3};
  d.triangles(texture, v, idx);
}

// A window, a runtime that owns the renderer, and one 2-D pass that forwards to `pass`, which a
// test may replace between frames. Setup failures throw, since a constructor cannot use the ASSERT
// macros.
struct Rig {
  Rig() {
    if (Status opened = window.open("gl test", kSize, kSize); !opened) {
      throw std::runtime_error(opened.error());
    }
    auto made = GlRenderer::create(window);
    if (!made) throw std::runtime_error(made.error());
    // The raw pointer is taken before ownership moves into the runtime, and it is valid for as
    // long as the runtime is.
    renderer = made->get();
    runtime.add_service<Renderer>(std::move(made).value());
    // The callback captures this Rig, so a Rig must stay at the address where it was built. With
    // `pass` empty the frame has no 2-D drawing.
    renderer->add_2d_pass([this](Draw2D& d) {
      if (pass) pass(d);
    });
  }
  // Draws a frame and reads it back.
  std::shared_ptr<Texture> frame() {
    const auto file = dir / "frame.png";
    // Has to be asked for before the frame runs, since the file is read straight after it. A due
    // screenshot also forces a draw when nothing changed, so each call gives a picture of the
    // current frame.
    renderer->capture_at(file.string(), 0);
    runtime.run_frame(1.0 / 60);
    auto shot = load_texture_file(file, "frame");
    if (!shot) throw std::runtime_error(shot.error());
    return *shot;
  }
  // Reads the middle row and rounds each channel back to a byte, so 1.0 gives 255 and colours can
  // be compared exactly. Alpha is left out. x counts window pixels, not screen units.
  std::array<int, 3> at(const Texture& shot, int x) const {
    const Color c = shot.pixel(x, kSize / 2);
    const auto to_byte = [](float v) { return static_cast<int>(std::lround(v * 255)); };
    return {to_byte(c.r), to_byte(c.g), to_byte(c.b)};
  }

  TempDir dir;
  SdlWindow window; // outlives the runtime, which owns the renderer
  Runtime runtime;
  GlRenderer* renderer = nullptr;
  std::function<void(Draw2D&)> pass;
};

const std::array<int, 3> red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};

TEST(GlTextures, ChangedPixelsReachTheScreenAndUnchangedOnesAreNotUploadedAgain) {
  Rig rig;
  const auto texture = plain(kRed);
  rig.pass = [&](Draw2D& d) { quad(d, texture.get(), 0, kSize); };
  EXPECT_EQ(rig.at(*rig.frame(), 32), red);
  EXPECT_EQ(rig.renderer->last_frame().texture_uploads, 1);
  EXPECT_EQ(rig.at(*rig.frame(), 32), red);
  // The screenshot made this frame draw too, so zero uploads means the GPU copy was reused, not
  // that the frame was skipped.
  EXPECT_EQ(rig.renderer->last_frame().texture_uploads, 0);
  // The texture object and its address stay the same, so the renderer cannot learn of this change
  // by comparing pointers.
  texture->set_pixels({kGreen.begin(), kGreen.end()});
  EXPECT_EQ(rig.at(*rig.frame(), 32), green);
  EXPECT_EQ(rig.renderer->last_frame().texture_uploads, 1);
}

TEST(GlTextures, AFilePictureLeavesMainMemoryOnceUploaded) {
  Rig rig;
  const std::vector<std::uint8_t> rgba(kBlue.begin(), kBlue.end());
  ASSERT_TRUE(save_png(rig.dir / "blue.png", 1, 1, rgba));
  auto opened = open_texture_file(rig.dir / "blue.png", "blue");
  ASSERT_TRUE(opened) << opened.error();
  const std::shared_ptr<Texture> texture = *opened;
  texture->smooth = false;
  rig.pass = [&](Draw2D& d) { quad(d, texture.get(), 0, kSize); };
  EXPECT_EQ(rig.at(*rig.frame(), 32), blue);
  // Asked only after a frame has drawn the texture, because it is the upload that lets the pixels
  // go.
  EXPECT_FALSE(texture->holds_pixels());
  EXPECT_EQ(texture->pixels(), rgba) << "still readable";
}

TEST(GlTextures, ACoverageTextureDrawsWhiteWithItsBytesAsAlpha) {
  Rig rig;
  const auto ground = plain(kBlue);
  // Left texel covered, right one clear; smooth, so its one-byte levels are made as well.
  const auto coverage = std::make_shared<Texture>(2, 1, std::vector<std::uint8_t>{255, 0}, "glyphs",
                                                  Texture::Format::coverage);
  // The samples below lie at 1/8 and 7/8 of the width, outside the texel centres at 1/4 and 3/4.
  // Clamping gives pure values there; repeating would blend in the texel from the opposite edge.
  coverage->wrap = Texture::Wrap::clamp;
  EXPECT_EQ(coverage->pixel(0, 0), (Color{1, 1, 1, 1}));
  EXPECT_EQ(coverage->pixel(1, 0), (Color{1, 1, 1, 0}));
  // The portrait area is narrower than the square window and centred in it.
  const float width = rig.renderer->screen_size().x;
  // A 9:16 screen in a 64-pixel window is 36 wide, so it starts at pixel 14, and the two samples
  // fall at 14 + 4 = 18 and 14 + 31 = 45.
  const int left = static_cast<int>((kSize - width) / 2);
  rig.pass = [&](Draw2D& d) {
    // The blue ground goes first, so that it shows through where the coverage is zero.
    quad(d, ground.get(), 0, width);
    quad(d, coverage.get(), 0, width);
  };
  const auto shot = rig.frame();
  EXPECT_EQ(rig.at(*shot, left + static_cast<int>(width / 8)), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(rig.at(*shot, left + static_cast<int>(width * 7 / 8)), blue);
}

TEST(GlTextures, ATextureMadeWhereADestroyedOneWasShowsItsOwnPixels) {
  // Owned apart from its control block, a destroyed texture's address is free for the next one
  // while the renderer still holds it weakly; in one pass, the first draw must keep its pixels.
  for (bool separate_allocation : {true, false}) {
    SCOPED_TRACE(separate_allocation ? "shared_ptr(new Texture)" : "make_shared");
    Rig rig;
    // make_shared puts the object and its control block in one allocation, which a weak reference
    // keeps alive. Only the separate form lets the old address be handed out again, and both must
    // draw correctly.
    auto make = [&](std::array<std::uint8_t, 4> rgba) {
      if (!separate_allocation) return plain(rgba);
      auto t = std::shared_ptr<Texture>(
          new Texture(1, 1, std::vector<std::uint8_t>(rgba.begin(), rgba.end()), ""));
      t->smooth = false;
      return t;
    };
    std::shared_ptr<Texture> kept;
    rig.pass = [&](Draw2D& d) {
      auto first = make(kRed);
      quad(d, first.get(), 0, 32);
      // Destroyed after its quad was submitted but before the pass ends, so the next texture may
      // land at the same address within one frame.
      first.reset();
      kept = make(kGreen);
      quad(d, kept.get(), 32, 64);
    };
    const auto shot = rig.frame();
    // The screen begins at window pixel 14, so red covers pixels 14 to 46 and green 46 to 50.
    // Pixels 16 and 48 each fall inside their own quad.
    EXPECT_EQ(rig.at(*shot, 16), red);
    EXPECT_EQ(rig.at(*shot, 48), green);

    // Across frames too: destroyed before the frame, replaced by another.
    rig.pass = [&](Draw2D& d) { quad(d, kept.get(), 0, 64); };
    // Gives the renderer a GPU copy of the green texture, so a stale copy exists when the blue one
    // replaces it.
    rig.frame();
    kept.reset();
    kept = make(kBlue);
    EXPECT_EQ(rig.at(*rig.frame(), 32), blue);
  }
}

TEST(GlTextures, GpuCopiesOfTexturesThatWentAwayAreFreed) {
  Rig rig;
  std::uint8_t shade = 0;
  rig.pass = [&](Draw2D& d) {
    // Lives only until the pass returns, so each frame brings a new texture and leaves the
    // previous one dead.
    const auto brief = plain({shade, 0, 0, 255});
    quad(d, brief.get(), 0, kSize);
  };
  for (int i = 0; i < 50; ++i) {
    // Runs from 0 to 245 in steps of 5, which fits a byte and differs every frame, so a reused old
    // copy would show the wrong shade.
    shade = static_cast<std::uint8_t>(i * 5);
    const auto shot = rig.frame();
    ASSERT_EQ(rig.at(*shot, 32)[0], shade) << "frame " << i;
    EXPECT_LE(rig.renderer->last_frame().gpu_textures, 1u) << "frame " << i;
  }
  // With nothing drawn, no later texture can push out the last copy; it has to be freed because
  // its owner is gone.
  rig.pass = nullptr;
  rig.frame();
  EXPECT_EQ(rig.renderer->last_frame().gpu_textures, 0u);
}

TEST(GlFrames, AFrameIsDrawnOnlyWhenWhatItShowsChanged) {
  Rig rig;
  const auto texture = plain(kRed);
  float right = kSize;
  rig.pass = [&](Draw2D& d) { quad(d, texture.get(), 0, right); };
  SceneObject& eye = rig.runtime.create_object("Camera");
  eye.transform().set_position({0, 0, -4});
  Camera& camera = eye.add_component<Camera>();
  auto mesh = std::make_shared<Mesh>();
  // A triangle around the origin whose normals point along -z, towards the camera at z = -4.
  mesh->sub_meshes.push_back({{{{-1, -1, 0}, {0, 0, -1}, {0, 0}},
                               {{0, 1, 0}, {0, 0, -1}, {0, 0}},
                               {{1, -1, 0}, {0, 0, -1}, {0, 0}}},
                              {0, 1, 2}});
  SceneObject& shape = rig.runtime.create_object("Shape");
  auto& renderer = shape.add_component<MeshRenderer>();
  renderer.mesh.ptr = mesh;
  renderer.materials() = {Material{}};

  long drawn = rig.renderer->frames_drawn();
  // Whether the next frame is drawn, after `change`.
  auto draws_after = [&](const std::function<void()>& change) {
    change();
    rig.runtime.run_frame(1.0 / 60);
    const long now = rig.renderer->frames_drawn();
    // exchange stores the new count and returns the old one, so each call is compared with the
    // call just before it.
    return std::exchange(drawn, now) != now;
  };
  EXPECT_TRUE(draws_after([] {})) << "the first frame";
  EXPECT_FALSE(draws_after([] {})) << "nothing changed";
  // The changes run in order and stay in place for those after them. The camera, for example,
  // turns when the only mesh is already hidden, and that must still cause a draw.
  const std::vector<std::pair<const char*, std::function<void()>>> changes{
      {"a 2-D quad moved", [&] { right = 32; }},
      {"a texture's pixels",
       [&] {
         texture->set_pixels({kGreen.begin(), kGreen.end()});
       }},
      {"a mesh moved",
       [&] {
         shape.transform().set_position({0.5f, 0, 0});
       }},
      {"a mesh recoloured",
       [&] {
         renderer.material()->color = Color{1, 0, 0, 1};
       }},
      {"a mesh hidden", [&] { shape.set_active(false); }},
      {"the camera turned",
       [&] {
         eye.transform().set_euler_angles({0, 10, 0});
       }},
      {"the clear colour",
       [&] {
         camera.clear_color = Color{0, 0, 1, 1};
       }},
      {"a screenshot due", [&] { rig.renderer->capture_at((rig.dir / "s.png").string(), 0); }},
      {"asked to redraw", [&] { rig.renderer->redraw(); }},
  };
  for (const auto& [what, change] : changes) {
    EXPECT_TRUE(draws_after(change)) << what;
    // An idle frame after each change shows that the change caused one draw and did not leave the
    // renderer redrawing.
    EXPECT_FALSE(draws_after([] {})) << "after " << what;
  }
  EXPECT_TRUE(std::filesystem::exists(rig.dir / "s.png"));
}

// An opaque untextured rectangle over the whole screen (a loading screen) hides the 3-D scene and
// every 2-D quad before it, so those are not drawn; what comes after it is.
TEST(GlFrames, AnOpaqueRectangleOverTheWholeScreenHidesWhatIsDrawnBeforeIt) {
  // short_by is how far the cover stops before the right edge, and hides is whether the mesh
  // behind it should be skipped.
  struct Case {
    const char* name;
    float short_by, alpha;
    bool hides;
  };
  for (const Case& c :
       {Case{"whole screen, opaque", 0, 1, true}, Case{"whole screen, translucent", 0, 0.5f, false},
        Case{"part of the screen", 8, 1, false}}) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // The square window shows the 9:16 screen between side bars.
    const float width = rig.renderer->screen_size().x;
    const int side = (kSize - static_cast<int>(width)) / 2;
    // With short_by 8 on a 36-wide screen the cover ends at 28, leaving a strip where the scene
    // can still be seen.
    const float right = width - c.short_by;
    SceneObject& eye = rig.runtime.create_object("Camera");
    eye.transform().set_position({0, 0, -4});
    eye.add_component<Camera>().clear_color = Color{0, 0, 0, 1};
    auto mesh = std::make_shared<Mesh>();
    mesh->sub_meshes.push_back({{{{-3, -3, 0}, {0, 0, -1}, {0, 0}},
                                 {{0, 3, 0}, {0, 0, -1}, {0, 0}},
                                 {{3, -3, 0}, {0, 0, -1}, {0, 0}}},
                                {0, 1, 2}});
    auto& shape = rig.runtime.create_object("Shape").add_component<MeshRenderer>();
    shape.mesh.ptr = mesh;
    shape.materials() = {Material{}};
    const auto blue_texture = plain(kBlue);
    rig.pass = [&](Draw2D& d) {
      const Color green_a{0, 1, 0, c.alpha};
      const std::array<Vertex2D, 4> v{{{{0, 0}, {0, 0}, green_a},
                                       {{right, 0}, {1, 0}, green_a},
                                       {{right, kSize}, {1, 1}, green_a},
                                       {{0, kSize}, {0, 1}, green_a}}};
      const std::array<std::uint32_t, 6> idx{0, 1, 2, 0, 2, 3};
      // The null texture makes this an untextured rectangle, so its opacity comes from the vertex
      // colours alone.
      d.triangles(nullptr, v, idx);
      quad(d, blue_texture.get(), 0, 8); // after the cover
    };
    const auto shot = rig.frame();
    EXPECT_EQ(rig.renderer->last_frame().mesh_draws, c.hides ? 0 : 1);
    // Pixel 14 + 4 = 18 lies inside the 8-wide blue quad, which comes after the cover and so must
    // appear in all three cases.
    EXPECT_EQ(rig.at(*shot, side + 4), blue);
    if (c.hides) {
      // Pixel 32 is screen position 18, under the cover and clear of the blue quad.
      EXPECT_EQ(rig.at(*shot, kSize / 2), green);
    }
  }
}

TEST(GlFrames, ChangesAreDrawnAtMostAtTheDisplaysRateAndNoneIsLost) {
  Rig rig;
  const double rate = rig.window.refresh_rate();
  ASSERT_GT(rate, 0);
  const auto texture = plain(kRed);
  float right = 1;
  rig.pass = [&](Draw2D& d) { quad(d, texture.get(), 0, right); };
  // Shorter than one refresh at common display rates, so several frames fall within a refresh and
  // some changes must wait.
  constexpr double kFrame = 1.0 / 300;
  constexpr int kFrames = 150; // half a second, the quad growing every frame
  const long before = rig.renderer->frames_drawn();
  for (int i = 0; i < kFrames; ++i) {
    // Goes from 1 to 60 and back to 1, so two frames in a row never show the same quad.
    right = 1 + static_cast<float>(i % 60);
    rig.runtime.run_frame(kFrame);
  }
  const long drawn = rig.renderer->frames_drawn() - before;
  // 150 steps of 1/300 s make half a second: on a 60 Hz display about 30 draws, with two either
  // way for where the refreshes fall.
  EXPECT_LE(drawn, static_cast<long>(kFrames * kFrame * rate) + 2);
  EXPECT_GE(drawn, static_cast<long>(kFrames * kFrame * rate) - 2);

  // A change right after a drawn frame is held back, then drawn once, though nothing else changes.
  right = 2;
  // A longer step gives the limiter time to let this change through, so the count below is taken
  // right after a draw.
  rig.runtime.run_frame(1.0 / 60);
  const long after_draw = rig.renderer->frames_drawn();
  right = kSize;
  rig.runtime.run_frame(kFrame);
  EXPECT_EQ(rig.renderer->frames_drawn(), after_draw) << "too soon after the last";
  // Twenty steps are 1/15 s, about four refreshes at 60 Hz, yet just one more draw is expected:
  // the waiting change is kept and is not repeated.
  for (int i = 0; i < 20; ++i) rig.runtime.run_frame(kFrame);
  EXPECT_EQ(rig.renderer->frames_drawn(), after_draw + 1);
}

} // namespace
} // namespace zc::test
