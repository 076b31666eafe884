// Runs the real binary in a window on a virtual X display and reads back its screenshots.
#include "engine/render/assets.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace zc::test {
namespace {

int run(const std::string& command) {
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string in_window(const TempDir& dir, const std::string& args) {
  return "xvfb-run -a -s '-screen 0 1280x1024x24' " + std::string(ZC_BINARY) + " --data-dir " +
         (dir / "data").string() + " --log " + (dir / "run.log").string() + " " + args + " > " +
         (dir / "out.txt").string() + " 2>&1";
}

// A 1x1 quad at the origin facing -Z (towards a camera behind it), as glTF stores it: wound
// counter-clockwise seen from its front, in glTF's right-handed space.
std::string quad_gltf() {
  // Positions (x, y, z) and indices, little-endian floats and shorts.
  const float positions[] = {0.5f, -0.5f, 0, -0.5f, -0.5f, 0, -0.5f, 0.5f, 0, 0.5f, 0.5f, 0};
  const std::uint16_t indices[] = {0, 1, 2, 0, 2, 3};
  std::string bytes(reinterpret_cast<const char*>(positions), sizeof positions);
  bytes.append(reinterpret_cast<const char*>(indices), sizeof indices);
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b64;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    auto at = [&](std::size_t k) {
      return k < bytes.size() ? static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]))
                              : 0u;
    };
    const std::uint32_t n = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    b64 += digits[(n >> 18) & 63];
    b64 += digits[(n >> 12) & 63];
    b64 += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
    b64 += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
  return R"({"asset": {"version": "2.0"}, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
  "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
  "buffers": [{"byteLength": 60, "uri": "data:application/octet-stream;base64,)" +
         b64 + R"("}],
  "bufferViews": [{"buffer": 0, "byteLength": 48}, {"buffer": 0, "byteOffset": 48, "byteLength": 12}],
  "accessors": [
    {"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3",
     "min": [-0.5, -0.5, 0], "max": [0.5, 0.5, 0]},
    {"bufferView": 1, "componentType": 5123, "count": 6, "type": "SCALAR"}]})";
}

struct Rgb {
  int r, g, b;
};

Rgb at(const Texture& t, int x, int y) {
  const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width()) +
                  static_cast<std::size_t>(x)) *
                 4;
  return {t.pixels()[i], t.pixels()[i + 1], t.pixels()[i + 2]};
}

void expect_colour(const Texture& t, int x, int y, Rgb want, int tolerance) {
  const Rgb got = at(t, x, y);
  EXPECT_NEAR(got.r, want.r, tolerance) << "at " << x << "," << y;
  EXPECT_NEAR(got.g, want.g, tolerance) << "at " << x << "," << y;
  EXPECT_NEAR(got.b, want.b, tolerance) << "at " << x << "," << y;
}

TEST(Window, TheBinaryDrawsTheSceneThroughTheMainCamera) {
  TempDir dir;
  write_file(dir / "content/scenes.json", R"({"scenes": ["s.json"]})");
  write_file(dir / "content/models/quad.gltf", quad_gltf());
  write_file(dir / "content/materials/green.json", R"({"shader": "unlit", "color": "#33CC66"})");
  write_file(dir / "content/materials/red.json", R"({"color": "#FF0000", "glossiness": 0})");
  // At 5 in front of a 60-degree camera a 540x960 screen spans 3.25 x 5.77 units, so the quads'
  // centres land at (137, 347) and (403, 613) pixels.
  write_file(dir / "content/s.json", R"({"objects": [
    {"name": "Decoy", "position": [0, 0, -5],
     "components": [{"type": "Camera", "clearColor": "#FFFFFF"}]},
    {"name": "Camera", "tag": "MainCamera", "position": [0, 0, -5],
     "components": [{"type": "Camera", "fieldOfView": 60, "clearColor": "#1A334D"}]},
    {"name": "Flat", "position": [-0.8, 0.8, 0], "scale": [1.2, 1.2, 1],
     "components": [{"type": "MeshRenderer", "mesh": "models/quad.gltf",
                     "materials": ["materials/green.json"]}]},
    {"name": "Lit", "position": [0.8, -0.8, 0], "scale": [1.2, 1.2, 1],
     "components": [{"type": "MeshRenderer", "mesh": "models/quad.gltf",
                     "materials": ["materials/red.json"]}]},
    {"name": "Behind", "position": [0, 0, 3], "scale": [4, 4, 1],
     "components": [{"type": "MeshRenderer", "mesh": "models/quad.gltf",
                     "materials": ["materials/red.json"]}]}]})");
  const std::string a = (dir / "a.png").string();
  const std::string b = (dir / "b.png").string();
  ASSERT_EQ(
      run(in_window(dir, "--content " + (dir / "content").string() +
                             " --fixed-dt 0.05 --seconds 0.5 --screenshot " + a +
                             " --screenshot-at 0.1 --screenshot " + b + " --screenshot-at 0.3")),
      0)
      << read_file(dir / "out.txt");
  const std::string log = read_file(dir / "run.log");
  EXPECT_NE(log.find("[info] screenshot " + a + " (540x960) at 0.100 s"), std::string::npos) << log;
  EXPECT_NE(log.find("[info] screenshot " + b + " (540x960) at 0.300 s"), std::string::npos) << log;

  for (const std::string& file : {a, b}) {
    const Result<std::shared_ptr<Texture>> shot = load_texture_file(file, "shot");
    ASSERT_TRUE(shot) << shot.error();
    const Texture& t = **shot;
    ASSERT_EQ(t.width(), 540);
    ASSERT_EQ(t.height(), 960);
    expect_colour(t, 2, 2, {0x1A, 0x33, 0x4D}, 1);     // the main camera's clear colour
    expect_colour(t, 137, 347, {0x33, 0xCC, 0x66}, 2); // unlit: the material colour itself
    // Lit from the upper left, matte: red, darker than the material, no other channel.
    const Rgb lit = at(t, 403, 613);
    EXPECT_GT(lit.r, 120);
    EXPECT_LT(lit.r, 250);
    EXPECT_LE(lit.g, 8);
    EXPECT_LE(lit.b, 8);
    // The big quad behind faces the camera too, so it shows round the two small ones.
    const Rgb behind = at(t, 270, 480);
    EXPECT_GT(behind.r, 100);
    EXPECT_LE(behind.g, 8);
  }
}

TEST(Window, AHeadlessRunRefusesScreenshots) {
  TempDir dir;
  const std::string command = std::string(ZC_BINARY) + " --headless --frames 1 --screenshot " +
                              (dir / "a.png").string() + " > " + (dir / "out.txt").string() +
                              " 2>&1";
  EXPECT_EQ(run(command), 2);
  EXPECT_NE(read_file(dir / "out.txt").find("--screenshot: a headless run draws nothing"),
            std::string::npos)
      << read_file(dir / "out.txt");
}

} // namespace
} // namespace zc::test
