#pragma once
// Render assets: pictures (PNG, JPEG, WebP through SDL2_image), sprites, meshes from glTF 2.0 and
// materials, and the loaders that make them content assets.
#include "engine/core/reflect.hpp"
#include "engine/core/result.hpp"
#include "engine/render/picture_header.hpp"
#include "engine/render/texture.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zc {

class AssetDatabase;

// Decodes a PNG, JPEG or WebP held in memory (a download, say) whose header keeps to `limits`;
// any bytes are safe to pass, and none get pixels allocated before their header is read.
Result<std::shared_ptr<Texture>> decode_texture(std::span<const std::byte> bytes, std::string name,
                                                const PictureLimits& limits);
// Reads and decodes a picture file now, within kContentPictureLimits.
Result<std::shared_ptr<Texture>> load_texture_file(const std::filesystem::path& file,
                                                   std::string name);
// A content picture: a PNG, JPEG or WebP of at most kMaxPictureFileBytes whose header keeps to
// kContentPictureLimits, else an error; its size is read from the header now, its pixels are
// decoded when first read (see Texture).
Result<std::shared_ptr<Texture>> open_texture_file(const std::filesystem::path& file,
                                                   std::string name);
// Writes RGBA8 rows (from the top) as a PNG.
Status save_png(const std::filesystem::path& file, int width, int height,
                std::span<const std::uint8_t> rgba);

struct MeshVertex {
  Vec3 position;
  Vec3 normal;
  Vec2 uv; // v downwards, as glTF stores it
};

struct SubMesh {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint32_t> indices; // triangles
};

// Geometry in the object's own space; triangles wind clockwise seen from their front. glTF is
// right-handed and ours is left-handed (+Z forward), so loading mirrors X: a model that faces +Z
// in its file faces +Z here, and its counter-clockwise fronts come out clockwise.
struct Mesh {
  std::string name;
  std::vector<SubMesh> sub_meshes;
  Vec3 bounds_min{0, 0, 0};
  Vec3 bounds_max{0, 0, 0};
};

// Every triangle primitive of every mesh the default scene's nodes reach, baked into the space of
// the scene root with the node transforms; each primitive is one sub-mesh, in node order. A file
// without scenes gives the primitives of its first mesh. Images and glTF materials are ignored:
// renderers take their materials from content.
Result<std::shared_ptr<Mesh>> load_gltf(const std::filesystem::path& file);

struct Material {
  std::string shader = "lit"; // "lit" or "unlit"
  Asset<Texture> main_texture;
  Vec2 main_texture_scale{1, 1};
  Vec2 main_texture_offset{0, 0};
  Color color;
  float glossiness = 0.5f; // 0 matte .. 1 polished

  static void describe(Describer<Material>& d);
};

// Texture (.png, .jpg, .webp), Sprite (a picture, or a .json sprite record:
// {"texture": "ui/atlas.png", "rect": [x, y, w, h], "pivot": [0.5, 0.5], "pixelsPerUnit": 100,
// "border": [l, b, r, t]}) and Mesh (.gltf, .glb). Materials are JSON records and need no loader.
void register_render_assets(AssetDatabase& db);

} // namespace zc
