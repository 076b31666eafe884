/*
 * Checks rendering data and geometry without a window: material copies, camera rays, the portrait
 * layout, pictures, mip levels and glTF meshes. Tests that need assets use Content, which puts an
 * asset database over a temporary directory; they write files there first, then load them by
 * relative path, directly or through a JSON scene. Pictures take two paths: bytes decoded at once
 * by decode_texture, and content files whose size is known on loading and whose pixels are decoded
 * when read.
 */
#include "engine/assets/scene_builder.hpp"
#include "engine/core/log.hpp"
#include "engine/render/components.hpp"
#include "engine/render/mipmaps.hpp"
#include "engine/render/null_renderer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/world.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace zc::test {
namespace {

void expect_near(const Vec3& a, const Vec3& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// The order of the members matters: db is built from dir and world, so it comes last and is
// destroyed first. The constructor's body runs once they all exist, so db can be handed to the
// registration.
struct Content {
  Content() {
    register_render_components();
    register_render_assets(db);
  }
  void load_scene(const std::string& objects) {
    auto roots = build_objects(Json::parse(objects), db, "scene.json");
    auto scene = std::make_unique<Scene>("scene.json");
    for (auto& root : roots) scene->add_root(std::move(root));
    world.runtime.replace_active_scene(std::move(scene));
  }
  TempDir dir;
  World world;
  AssetDatabase db{dir.path(), world.runtime};
};

TEST(Material, EachRendererChangesOnlyItsOwnCopy) {
  Content c;
  // The file names no shader, so the value lit checked below is a default. It is written before
  // the scene is loaded, because the objects refer to it by path.
  write_file(c.dir / "materials/plastic.json",
             R"({"color": "#FF0000", "glossiness": 0.8, "mainTextureScale": [2, 3]})");
  c.load_scene(R"([
    {"name": "A", "components": [{"type": "MeshRenderer", "materials": ["materials/plastic.json"]}]},
    {"name": "B", "components": [{"type": "MeshRenderer", "materials": ["materials/plastic.json"]}]}])");
  auto& a = *c.world.runtime.find("A")->get_component<MeshRenderer>();
  auto& b = *c.world.runtime.find("B")->get_component<MeshRenderer>();
  ASSERT_EQ(a.shared_materials.size(), 1u);
  ASSERT_EQ(a.shared_materials[0], b.shared_materials[0]) << "one shared asset";
  const Material& shared = *a.shared_materials[0];
  EXPECT_EQ(shared.shader, "lit");
  EXPECT_FLOAT_EQ(shared.glossiness, 0.8f);
  EXPECT_EQ(shared.main_texture_scale, Vec2(2, 3));

  // These accessors reach A's own copy, while shared_materials still points at the asset. Writes
  // made through either must leave the asset and B with the red and the zero offset they started
  // with.
  ASSERT_EQ(a.materials().size(), 1u);
  a.materials()[0].color = {0, 0, 1, 1};
  a.material()->main_texture_offset = {0.5f, 0};
  EXPECT_EQ(a.materials()[0].color, (Color{0, 0, 1, 1}));
  EXPECT_EQ(shared.color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(shared.main_texture_offset, Vec2(0, 0));
  EXPECT_EQ(b.materials()[0].color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(b.materials()[0].main_texture_offset, Vec2(0, 0));
}

// camera points into world, so it is valid only as long as the rig. The angle of 50 degrees is
// vertical: the ray test expects half of it, 25, between the centre and the top edge.
struct CameraRig {
  explicit CameraRig(Vec2 screen) {
    world.runtime.add_service<Renderer>(std::make_unique<NullRenderer>(screen));
    SceneObject& o = world.runtime.create_object("Camera");
    camera = &o.add_component<Camera>();
    camera->field_of_view = 50;
  }
  World world;
  Camera* camera = nullptr;
};

TEST(Camera, RaysThroughTheCentreAndCornersFollowTheFieldOfViewAndAspect) {
  struct Pose {
    Vec3 position;
    Vec3 euler;
  };
  for (const Pose& pose : {Pose{{0, 0, 0}, {0, 0, 0}}, Pose{{1, 2, -10}, {20, 90, 0}}}) {
    CameraRig rig({540, 960});
    Transform& t = rig.camera->transform();
    t.set_position(pose.position);
    t.set_euler_angles(pose.euler);
    // At a distance of 1 the view reaches tan 25, about 0.466, upwards and 0.466 * 0.5625, about
    // 0.262, sideways. The corners below are multiples of these half extents.
    const float tan_half = std::tan(glm::radians(25.0f));
    const float aspect = 540.0f / 960.0f;

    const Ray centre = rig.camera->screen_point_to_ray({270, 480});
    expect_near(centre.origin, pose.position);
    expect_near(centre.direction, t.forward());

    struct Corner {
      Vec2 pixels;
      float right, up; // in units of the half extents
    };
    // Pixel rows count downwards from the top left, so y = 0 goes with up = 1 and y = 960 with up
    // = -1.
    for (const Corner& k : {Corner{{0, 0}, -1, 1}, Corner{{540, 0}, 1, 1}, Corner{{0, 960}, -1, -1},
                            Corner{{540, 960}, 1, -1}}) {
      const Ray ray = rig.camera->screen_point_to_ray(k.pixels);
      // In the camera's own frame: x = right * tan * aspect, y = up * tan, z = 1.
      const Vec3 d = ray.direction / glm::dot(ray.direction, t.forward());
      EXPECT_NEAR(glm::dot(d, t.right()), k.right * tan_half * aspect, 1e-4f) << k.pixels.x;
      EXPECT_NEAR(glm::dot(d, t.up()), k.up * tan_half, 1e-4f) << k.pixels.y;
      EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
    }
    // Goes there and back: a point 7 along the ray must project onto the pixel it came from. The z
    // that comes back is depth along the camera's forward axis, not distance, hence the factor: 7
    // at the centre, about 6.31 for the pixel 10, 900.
    for (const Vec2 pixels : {Vec2{270, 480}, Vec2{10, 900}, Vec2{533, 41}}) {
      const Vec3 back =
          rig.camera->world_to_screen_point(rig.camera->screen_point_to_ray(pixels).at(7));
      EXPECT_NEAR(back.x, pixels.x, 1e-2f);
      EXPECT_NEAR(back.y, pixels.y, 1e-2f);
      EXPECT_NEAR(back.z,
                  7.0f * glm::dot(rig.camera->screen_point_to_ray(pixels).direction, t.forward()),
                  1e-3f);
    }
  }
}

struct AreaRow {
  Vec2 drawable;
  float x, width;      // the portrait area (it always spans the full height)
  Vec2 touch, in_area; // a touch in drawable pixels and where it lands in the area
};

// Wide windows keep the portrait layout at 9:16 between side bars; portrait windows are used whole.
TEST(PortraitArea, WideDrawablesArePillarboxedAndTouchesMapIntoTheArea) {
  // The width is height * 9 / 16 in whole pixels: 540 gives 303.75, so 304, and each bar is (960 -
  // 304) / 2 = 328. Touches are shifted by the bar and not clamped, so x = 10 becomes -318. The
  // 600 x 960 drawable is taller than wide yet over 9:16, so it gets bars of 30.
  const AreaRow rows[] = {
      {{540, 960}, 0, 540, {270, 480}, {270, 480}},   {{540, 1200}, 0, 540, {10, 1190}, {10, 1190}},
      {{960, 540}, 328, 304, {480, 270}, {152, 270}}, {{960, 540}, 328, 304, {10, 10}, {-318, 10}},
      {{1920, 1080}, 656, 608, {656, 0}, {0, 0}},     {{600, 960}, 30, 540, {570, 960}, {540, 960}},
  };
  for (const AreaRow& row : rows) {
    const ScreenRect area = portrait_area(row.drawable);
    EXPECT_EQ(area.x, row.x) << row.drawable.x << "x" << row.drawable.y;
    EXPECT_EQ(area.y, 0);
    EXPECT_EQ(area.width, row.width);
    EXPECT_EQ(area.height, row.drawable.y);
    EXPECT_EQ(to_portrait_area(row.touch, row.drawable), row.in_area);
  }
  // The renderer reports the area and not the size it was given. CameraRig passes 540 x 960, which
  // is exactly 9:16, so there the two are the same.
  NullRenderer headless({960, 540});
  EXPECT_EQ(headless.screen_size(), Vec2(304, 540)) << "headless runs lay out the same way";
}

// The tagged camera is created second, so its win comes from the tag and not from the order.
// Switching the objects off one by one then gives the untagged camera and at last null.
TEST(Camera, MainIsTheFirstActiveTaggedCameraElseTheFirstActive) {
  World world;
  SceneObject& first = world.runtime.create_object("First");
  Camera& plain = first.add_component<Camera>();
  SceneObject& second = world.runtime.create_object("Second");
  second.set_tag("MainCamera");
  Camera& tagged = second.add_component<Camera>();
  EXPECT_EQ(Camera::main(world.runtime), &tagged);
  second.set_active(false);
  EXPECT_EQ(Camera::main(world.runtime), &plain);
  first.set_active(false);
  EXPECT_EQ(Camera::main(world.runtime), nullptr);
}

std::vector<std::byte> file_bytes(const std::filesystem::path& file) {
  const std::string text = read_file(file);
  std::vector<std::byte> bytes(text.size());
  std::memcpy(bytes.data(), text.data(), text.size());
  return bytes;
}

TEST(Texture, APngDecodesFromBytesWithItsPixels) {
  TempDir dir;
  // 3x2: red, green, blue / half-transparent white, black, clear.
  const std::vector<std::uint8_t> rgba = {255, 0,   0,   255, 0, 255, 0, 255, 0, 0, 255, 255,
                                          255, 255, 255, 128, 0, 0,   0, 255, 0, 0, 0,   0};
  const Status saved = save_png(dir / "p.png", 3, 2, rgba);
  ASSERT_TRUE(saved) << saved.error();
  const Result<std::shared_ptr<Texture>> decoded =
      decode_texture(file_bytes(dir / "p.png"), "p", {});
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ((*decoded)->width(), 3);
  EXPECT_EQ((*decoded)->height(), 2);
  EXPECT_EQ((*decoded)->name(), "p");
  // The comparison is exact, so alpha must stay separate from colour: the half-transparent white
  // keeps 255 in its colour channels and is not scaled down to 128.
  EXPECT_EQ((*decoded)->pixels(), rgba);
}

TEST(Texture, BytesThatAreNoPictureGiveAnError) {
  TempDir dir;
  ASSERT_TRUE(save_png(dir / "p.png", 1, 1, std::vector<std::uint8_t>{1, 2, 3, 4}));
  std::vector<std::byte> truncated = file_bytes(dir / "p.png");
  truncated.resize(truncated.size() / 2);
  const std::string text = "<html>not found</html>";
  std::vector<std::byte> html(text.size());
  std::memcpy(html.data(), text.data(), text.size());
  for (const auto& bytes : {std::vector<std::byte>{}, html, truncated}) {
    const Result<std::shared_ptr<Texture>> decoded = decode_texture(bytes, "x", {});
    ASSERT_FALSE(decoded);
    EXPECT_FALSE(decoded.error().empty());
  }
}

TEST(Texture, AContentPictureKnowsItsSizeAndDecodesItsPixelsOnlyWhenRead) {
  Content c;
  const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 0, 255, 128};
  ASSERT_TRUE(save_png(c.dir / "two.png", 2, 1, rgba));
  const std::shared_ptr<Texture> texture = c.db.load<Texture>("two.png").ptr;
  EXPECT_EQ(texture->width(), 2);
  EXPECT_EQ(texture->height(), 1);
  EXPECT_FALSE(texture->holds_pixels());
  EXPECT_EQ(texture->pixels(), rgba);
  EXPECT_EQ(texture->pixel(1, 0).a, 128.0f / 255);
  // Decoding the same file again must not count as a change, so the version is taken before the
  // pixels are released and compared afterwards.
  const std::uint32_t version = texture->version();
  texture->release_pixels();
  EXPECT_FALSE(texture->holds_pixels());
  EXPECT_EQ(texture->pixels(), rgba) << "decoded again";
  EXPECT_EQ(texture->version(), version) << "the same pixels";

  // Pixels set in code are not the file's: they stay.
  const std::vector<std::uint8_t> green = {0, 255, 0, 255, 0, 255, 0, 255};
  texture->set_pixels(green);
  // The file no longer matches the pixels, so this call has to keep them: they could not be had
  // again by decoding.
  texture->release_pixels();
  EXPECT_EQ(texture->pixels(), green);

  // A body spoilt behind a sound header shows up when the pixels are read: clear, with an error.
  std::string bytes = read_file(c.dir / "two.png");
  // 40 bytes hold the 8-byte signature and the 25-byte header chunk, with 7 bytes left of what
  // follows. The size can still be read, but no pixel can.
  bytes.resize(40);
  write_file(c.dir / "spoilt.png", bytes);
  log::Capture log;
  const std::shared_ptr<Texture> spoilt = c.db.load<Texture>("spoilt.png").ptr;
  EXPECT_EQ(spoilt->width(), 2);
  EXPECT_EQ(spoilt->pixels(), std::vector<std::uint8_t>(8, 0));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].text.find("picture 'spoilt' cannot be decoded"), std::string::npos);
}

TEST(Texture, AJpegContentPictureAlsoKnowsItsSizeBeforeItsPixelsAreRead) {
  Content c;
  std::vector<std::uint8_t> grey(std::size_t{16} * 8 * 4, 128);
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(grey.data(), 16, 8, 32, 16 * 4, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(IMG_SaveJPG(surface, (c.dir / "grey.jpg").string().c_str(), 95), 0);
  SDL_FreeSurface(surface);
  const std::shared_ptr<Texture> texture = c.db.load<Texture>("grey.jpg").ptr;
  EXPECT_EQ(texture->width(), 16);
  EXPECT_EQ(texture->height(), 8);
  EXPECT_FALSE(texture->holds_pixels());
  const Color middle = texture->pixel(8, 4);
  EXPECT_NEAR(middle.g, 128.0f / 255, 2.0f / 255);
  EXPECT_EQ(middle.a, 1.0f);
}

// A triangle in the XY plane facing +Z, as one buffer: three positions, three normals and three
// 16-bit indices. Primitive 0 has normals and indices, primitive 1 neither.
const char* kTwoPrimitives = R"({
  "asset": {"version": "2.0"},
  "scenes": [{"nodes": [0]}],
  "nodes": [{"mesh": 0, "translation": [0, 0, 2]}],
  "meshes": [{"primitives": [
    {"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2},
    {"attributes": {"POSITION": 0}}]}],
  "buffers": [{"byteLength": 80, "uri": "data:application/octet-stream;base64,BUFFER"}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 72},
                  {"buffer": 0, "byteOffset": 72, "byteLength": 6}],
  "accessors": [
    {"bufferView": 0, "byteOffset": 0, "componentType": 5126, "count": 3, "type": "VEC3",
     "min": [0, 0, 0], "max": [1, 1, 0]},
    {"bufferView": 0, "byteOffset": 36, "componentType": 5126, "count": 3, "type": "VEC3"},
    {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}]
})";

// Packs three bytes into 24 bits and cuts them into four 6-bit digits; a digit with no byte behind
// it becomes =. The 80 bytes of the mesh buffer make 26 full groups and one of two bytes, so 108
// characters ending in a single =.
std::string base64(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t n = (bytes[i] << 16) | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                            (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += digits[(n >> 18) & 63];
    out += digits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
  return out;
}

TEST(Mipmaps, EachLevelIsTheRoundedMeanOfTwoByTwoBlocksDownToOnePixel) {
  struct Case {
    const char* name;
    int width, height;
    std::vector<std::uint8_t> rgba;
    int half_width, half_height;
    std::vector<std::uint8_t> half;
  };
  // In the first case red is (255 + 0 + 0 + 1) / 4 = 64, green 2 / 4 = 0.5 rounds up to 1, and
  // alpha 259 / 4 = 64.75 rounds to 65. Colour is not weighted by alpha, so clear pixels count in
  // full. In the last case the mean is of 0 and 100 alone.
  const Case cases[] = {
      {"2 x 2, alpha averaged apart from colour",
       2,
       2,
       {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4},
       1,
       1,
       {64, 1, 1, 65}},
      {"4 x 2 to 2 x 1",
       4,
       2,
       {10, 10, 10, 10, 20, 20, 20, 20, 30, 30, 30, 30, 40, 40, 40, 40,
        10, 10, 10, 10, 20, 20, 20, 20, 30, 30, 30, 30, 40, 40, 40, 40},
       2,
       1,
       {15, 15, 15, 15, 35, 35, 35, 35}},
      {"3 x 1: the odd column is left out, the single row stays",
       3,
       1,
       {0, 0, 0, 0, 100, 100, 100, 100, 255, 255, 255, 255},
       1,
       1,
       {50, 50, 50, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MipLevel level = half_size(c.rgba, c.width, c.height);
    EXPECT_EQ(level.width, c.half_width);
    EXPECT_EQ(level.height, c.half_height);
    EXPECT_EQ(level.pixels, c.half);
  }
}

TEST(Mesh, AGltfWithTwoPrimitivesLoadsAsTwoSubMeshes) {
  std::vector<std::uint8_t> buffer;
  auto floats = [&](std::initializer_list<float> values) {
    for (float v : values) {
      std::uint8_t b[4];
      std::memcpy(b, &v, 4);
      buffer.insert(buffer.end(), b, b + 4);
    }
  };
  floats({0, 0, 0, 1, 0, 0, 0, 1, 0}); // positions
  floats({0, 0, 1, 0, 0, 1, 0, 0, 1}); // normals
  // Indices 0, 1 and 2 as 16-bit values, low byte first, then two bytes of padding. Positions and
  // normals take 36 bytes each, so the indices start at 72 and the whole comes to 80, as the JSON
  // declares.
  buffer.insert(buffer.end(), {0, 0, 1, 0, 2, 0, 0, 0});
  std::string gltf = kTwoPrimitives;
  gltf.replace(gltf.find("BUFFER"), 6, base64(buffer));

  Content c;
  write_file(c.dir / "models/tri.gltf", gltf);
  const Asset<Mesh> mesh = c.db.load<Mesh>("models/tri.gltf");
  ASSERT_EQ(mesh->sub_meshes.size(), 2u);
  // Both primitives must come out alike, though the second has neither normals nor indices: the
  // loader has to number its vertices in order and derive the normals from the triangle.
  for (const SubMesh& sub : mesh->sub_meshes) {
    ASSERT_EQ(sub.vertices.size(), 3u);
    EXPECT_EQ(sub.indices, (std::vector<std::uint32_t>{0, 1, 2}));
    // The node moves it 2 along Z; X is mirrored into our left-handed space.
    expect_near(sub.vertices[1].position, {-1, 0, 2});
    expect_near(sub.vertices[2].position, {0, 1, 2});
    for (const MeshVertex& v : sub.vertices) expect_near(v.normal, {0, 0, 1});
  }
  expect_near(mesh->bounds_min, {-1, 0, 2});
  expect_near(mesh->bounds_max, {0, 1, 2});

  // Well-formed JSON with a number where glTF wants an array of meshes. The load must throw
  // ContentError, and the error has to name the file.
  write_file(c.dir / "models/bad.gltf", R"({"asset": {"version": "2.0"}, "meshes": 3})");
  try {
    c.db.load<Mesh>("models/bad.gltf");
    ADD_FAILURE() << "loaded a bad file";
  } catch (const ContentError& e) {
    EXPECT_NE(e.describe().find("models/bad.gltf"), std::string::npos) << e.describe();
  }
}

} // namespace
} // namespace zc::test
