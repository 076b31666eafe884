// The content loaders of render assets: bad files stop loading with a ContentError.
#include "engine/render/assets.hpp"

#include "engine/assets/scene_builder.hpp"
#include "engine/core/describer_impl.hpp"

namespace zc {
namespace {

struct SpriteRecord {
  std::string texture;
  Vec4 rect{0, 0, 0, 0};
  Vec2 pivot{0.5f, 0.5f};
  float pixels_per_unit = 100;
  Vec4 border{0, 0, 0, 0};
  static void describe(Describer<SpriteRecord>& d) {
    d.field("texture", &SpriteRecord::texture)
        .field("rect", &SpriteRecord::rect)
        .field("pivot", &SpriteRecord::pivot)
        .field("pixelsPerUnit", &SpriteRecord::pixels_per_unit)
        .field("border", &SpriteRecord::border);
  }
};

} // namespace

void Material::describe(Describer<Material>& d) {
  d.field("shader", &Material::shader)
      .field("mainTexture", &Material::main_texture)
      .field("mainTextureScale", &Material::main_texture_scale)
      .field("mainTextureOffset", &Material::main_texture_offset)
      .field("color", &Material::color)
      .field("glossiness", &Material::glossiness);
}

void register_render_assets(AssetDatabase& db) {
  db.register_loader<Texture>(
      [](const std::filesystem::path& file, const std::string& path, AssetDatabase&) {
        Result<std::shared_ptr<Texture>> decoded = open_texture_file(file, file.stem().string());
        if (!decoded) content_fail("texture '" + path + "': " + decoded.error());
        return std::move(decoded).value();
      });
  db.register_loader<Sprite>(
      [](const std::filesystem::path& file, const std::string& path, AssetDatabase& assets) {
        auto sprite = std::make_shared<Sprite>();
        if (file.extension() != ".json") {
          sprite->texture = assets.load<Texture>(path).ptr;
          return sprite;
        }
        SpriteRecord record;
        const Json json = read_json_file(file, path);
        FileLoadContext ctx(assets, path);
        try {
          load_value(record, json, ctx);
        } catch (ContentError& e) {
          if (e.file.empty()) e.file = path;
          throw;
        }
        if (record.texture.empty()) content_fail("sprite '" + path + "' names no texture");
        sprite->texture = assets.load<Texture>(record.texture).ptr;
        sprite->rect = record.rect;
        sprite->pivot = record.pivot;
        sprite->pixels_per_unit = record.pixels_per_unit;
        sprite->border = record.border;
        return sprite;
      });
  db.register_loader<Mesh>(
      [](const std::filesystem::path& file, const std::string& path, AssetDatabase&) {
        Result<std::shared_ptr<Mesh>> loaded = load_gltf(file);
        if (!loaded) content_fail("mesh '" + path + "': " + loaded.error());
        return std::move(loaded).value();
      });
}

} // namespace zc
