#include "engine/render/assets.hpp"

#include "engine/assets/scene_builder.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <tiny_gltf.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstring>
#include <limits>

namespace zc {
namespace {

TextureDecode from_surface(SDL_Surface* loaded, std::string name) {
  if (!loaded) return {nullptr, IMG_GetError()};
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!rgba) return {nullptr, SDL_GetError()};
  const auto row = static_cast<std::size_t>(rgba->w) * 4;
  std::vector<std::uint8_t> pixels(row * static_cast<std::size_t>(rgba->h));
  SDL_LockSurface(rgba);
  for (int y = 0; y < rgba->h; ++y) {
    std::memcpy(pixels.data() + row * static_cast<std::size_t>(y),
                static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch, row);
  }
  SDL_UnlockSurface(rgba);
  auto texture = std::make_shared<Texture>(rgba->w, rgba->h, std::move(pixels), std::move(name));
  SDL_FreeSurface(rgba);
  return {std::move(texture), {}};
}

struct SpriteRecord {
  std::string texture;
  Vec4 rect{0, 0, 0, 0};
  Vec2 pivot{0.5f, 0.5f};
  float pixelsPerUnit = 100;
  Vec4 border{0, 0, 0, 0};
  static void describe(Describer<SpriteRecord>& d) {
    d.field("texture", &SpriteRecord::texture)
        .field("rect", &SpriteRecord::rect)
        .field("pivot", &SpriteRecord::pivot)
        .field("pixelsPerUnit", &SpriteRecord::pixelsPerUnit)
        .field("border", &SpriteRecord::border);
  }
};

// ---- glTF ----

bool skip_image(tinygltf::Image*, const int, std::string*, std::string*, int, int,
                const unsigned char*, int, void*) {
  return true;
}

// The bytes behind a buffer view; null, with `error` set, when the view names no buffer.
const std::vector<unsigned char>* view_data(const tinygltf::Model& model,
                                            const tinygltf::BufferView& view, std::string& error) {
  if (view.buffer < 0 || view.buffer >= static_cast<int>(model.buffers.size())) {
    error = "buffer view without a buffer";
    return nullptr;
  }
  return &model.buffers[static_cast<std::size_t>(view.buffer)].data;
}

// Reads `components` numbers per element of an accessor as floats; integer data must be
// normalized (texture coordinates may be stored that way).
bool read_accessor(const tinygltf::Model& model, int index, int components, std::vector<float>& out,
                   std::string& error) {
  if (index < 0 || index >= static_cast<int>(model.accessors.size())) {
    error = "accessor " + std::to_string(index) + " does not exist";
    return false;
  }
  const tinygltf::Accessor& a = model.accessors[static_cast<std::size_t>(index)];
  if (a.sparse.isSparse) {
    error = "sparse accessors are not supported";
    return false;
  }
  if (tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type)) != components ||
      a.bufferView < 0 || a.bufferView >= static_cast<int>(model.bufferViews.size())) {
    error = "accessor " + std::to_string(index) + " has the wrong shape";
    return false;
  }
  const tinygltf::BufferView& view = model.bufferViews[static_cast<std::size_t>(a.bufferView)];
  const std::vector<unsigned char>* buffer = view_data(model, view, error);
  if (!buffer) return false;
  const auto& data = *buffer;
  const int size = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
  const int stride = a.ByteStride(view);
  if (size <= 0 || stride <= 0) {
    error = "accessor " + std::to_string(index) + " has a bad layout";
    return false;
  }
  const std::size_t start = view.byteOffset + a.byteOffset;
  const std::size_t element = static_cast<std::size_t>(size) * static_cast<std::size_t>(components);
  if (a.count > 0 && (start + static_cast<std::size_t>(stride) * (a.count - 1) + element >
                      std::min(data.size(), view.byteOffset + view.byteLength))) {
    error = "accessor " + std::to_string(index) + " runs past its buffer";
    return false;
  }
  out.resize(a.count * static_cast<std::size_t>(components));
  for (std::size_t i = 0; i < a.count; ++i) {
    const unsigned char* at = data.data() + start + i * static_cast<std::size_t>(stride);
    for (int c = 0; c < components; ++c) {
      const unsigned char* p = at + c * size;
      float v = 0;
      switch (a.componentType) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT:
        std::memcpy(&v, p, 4);
        break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        v = *p / 255.0f;
        break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        std::uint16_t s = 0;
        std::memcpy(&s, p, 2);
        v = s / 65535.0f;
        break;
      }
      default:
        error = "accessor " + std::to_string(index) + " has an unsupported component type";
        return false;
      }
      out[i * static_cast<std::size_t>(components) + static_cast<std::size_t>(c)] = v;
    }
  }
  return true;
}

bool read_indices(const tinygltf::Model& model, int index, std::size_t vertex_count,
                  std::vector<std::uint32_t>& out, std::string& error) {
  if (index < 0) {
    out.resize(vertex_count);
    for (std::size_t i = 0; i < vertex_count; ++i) out[i] = static_cast<std::uint32_t>(i);
    return true;
  }
  if (index >= static_cast<int>(model.accessors.size())) {
    error = "index accessor does not exist";
    return false;
  }
  const tinygltf::Accessor& a = model.accessors[static_cast<std::size_t>(index)];
  if (a.bufferView < 0 || a.bufferView >= static_cast<int>(model.bufferViews.size()) ||
      a.type != TINYGLTF_TYPE_SCALAR) {
    error = "bad index accessor";
    return false;
  }
  const tinygltf::BufferView& view = model.bufferViews[static_cast<std::size_t>(a.bufferView)];
  const std::vector<unsigned char>* buffer = view_data(model, view, error);
  if (!buffer) return false;
  const auto& data = *buffer;
  const int size = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
  const std::size_t start = view.byteOffset + a.byteOffset;
  if (size <= 0 || start + a.count * static_cast<std::size_t>(size) > data.size()) {
    error = "indices run past their buffer";
    return false;
  }
  out.resize(a.count);
  for (std::size_t i = 0; i < a.count; ++i) {
    const unsigned char* p = data.data() + start + i * static_cast<std::size_t>(size);
    std::uint32_t v = 0;
    if (size == 1) v = *p;
    if (size == 2) {
      std::uint16_t s = 0;
      std::memcpy(&s, p, 2);
      v = s;
    }
    if (size == 4) std::memcpy(&v, p, 4);
    if (v >= vertex_count) {
      error = "an index points past the vertices";
      return false;
    }
    out[i] = v;
  }
  return true;
}

Mat4 node_matrix(const tinygltf::Node& node) {
  if (node.matrix.size() == 16) {
    Mat4 m(1.0f);
    for (int i = 0; i < 16; ++i)
      m[i / 4][i % 4] = static_cast<float>(node.matrix[static_cast<std::size_t>(i)]);
    return m;
  }
  Mat4 m(1.0f);
  if (node.translation.size() == 3) {
    m = glm::translate(m, Vec3(node.translation[0], node.translation[1], node.translation[2]));
  }
  if (node.rotation.size() == 4) {
    m *= glm::mat4_cast(
        Quat(static_cast<float>(node.rotation[3]), static_cast<float>(node.rotation[0]),
             static_cast<float>(node.rotation[1]), static_cast<float>(node.rotation[2])));
  }
  if (node.scale.size() == 3) m = glm::scale(m, Vec3(node.scale[0], node.scale[1], node.scale[2]));
  return m;
}

class GltfBaker {
public:
  GltfBaker(const tinygltf::Model& model, Mesh& mesh) : model_(model), mesh_(mesh) {}

  bool mesh(int index, const Mat4& transform, std::string& error) {
    if (index < 0 || index >= static_cast<int>(model_.meshes.size())) {
      error = "mesh " + std::to_string(index) + " does not exist";
      return false;
    }
    for (const auto& primitive : model_.meshes[static_cast<std::size_t>(index)].primitives) {
      if (primitive.mode != TINYGLTF_MODE_TRIANGLES && primitive.mode != -1) continue;
      if (!this->primitive(primitive, transform, error)) return false;
    }
    return true;
  }

  bool node(int index, const Mat4& parent, std::string& error, int depth = 0) {
    if (index < 0 || index >= static_cast<int>(model_.nodes.size()) || depth > 64) {
      error = "bad node hierarchy";
      return false;
    }
    const tinygltf::Node& n = model_.nodes[static_cast<std::size_t>(index)];
    const Mat4 world = parent * node_matrix(n);
    if (n.mesh >= 0 && !mesh(n.mesh, world, error)) return false;
    for (int child : n.children) {
      if (!node(child, world, error, depth + 1)) return false;
    }
    return true;
  }

private:
  bool primitive(const tinygltf::Primitive& p, const Mat4& transform, std::string& error) {
    auto attribute = [&](const char* name) {
      auto it = p.attributes.find(name);
      return it == p.attributes.end() ? -1 : it->second;
    };
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> uvs;
    if (attribute("POSITION") < 0) {
      error = "a primitive has no POSITION";
      return false;
    }
    if (!read_accessor(model_, attribute("POSITION"), 3, positions, error)) return false;
    const std::size_t count = positions.size() / 3;
    if (attribute("NORMAL") >= 0 &&
        !read_accessor(model_, attribute("NORMAL"), 3, normals, error)) {
      return false;
    }
    if (attribute("TEXCOORD_0") >= 0 &&
        !read_accessor(model_, attribute("TEXCOORD_0"), 2, uvs, error)) {
      return false;
    }
    if ((!normals.empty() && normals.size() != count * 3) ||
        (!uvs.empty() && uvs.size() != count * 2)) {
      error = "a primitive's attributes differ in length";
      return false;
    }
    SubMesh sub;
    if (!read_indices(model_, p.indices, count, sub.indices, error)) return false;
    sub.indices.resize(sub.indices.size() / 3 * 3);

    // Into our left-handed space: mirror X after the glTF node transform.
    const Mat4 to_ours = glm::scale(Mat4(1.0f), Vec3(-1, 1, 1)) * transform;
    const glm::mat3 normal_matrix = glm::transpose(glm::inverse(glm::mat3(to_ours)));
    sub.vertices.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      MeshVertex& v = sub.vertices[i];
      v.position =
          Vec3(to_ours * Vec4(positions[i * 3], positions[i * 3 + 1], positions[i * 3 + 2], 1));
      if (!normals.empty()) {
        v.normal = glm::normalize(normal_matrix *
                                  Vec3(normals[i * 3], normals[i * 3 + 1], normals[i * 3 + 2]));
      }
      if (!uvs.empty()) v.uv = Vec2(uvs[i * 2], uvs[i * 2 + 1]);
      if (first_vertex_) {
        mesh_.bounds_min = mesh_.bounds_max = v.position;
        first_vertex_ = false;
      }
      mesh_.bounds_min = glm::min(mesh_.bounds_min, v.position);
      mesh_.bounds_max = glm::max(mesh_.bounds_max, v.position);
    }
    // The X mirror flips handedness once; a node transform that mirrors flips it back.
    if (glm::determinant(glm::mat3(transform)) < 0) {
      for (std::size_t i = 0; i < sub.indices.size(); i += 3)
        std::swap(sub.indices[i + 1], sub.indices[i + 2]);
    }
    if (normals.empty()) smooth_normals(sub);
    mesh_.sub_meshes.push_back(std::move(sub));
    return true;
  }

  static void smooth_normals(SubMesh& sub) {
    for (auto& v : sub.vertices) v.normal = Vec3(0);
    for (std::size_t i = 0; i + 2 < sub.indices.size(); i += 3) {
      MeshVertex& a = sub.vertices[sub.indices[i]];
      MeshVertex& b = sub.vertices[sub.indices[i + 1]];
      MeshVertex& c = sub.vertices[sub.indices[i + 2]];
      // Clockwise fronts in our space, so the cross product turns the other way round.
      const Vec3 n = glm::cross(c.position - a.position, b.position - a.position);
      a.normal += n;
      b.normal += n;
      c.normal += n;
    }
    for (auto& v : sub.vertices) {
      const float length = glm::length(v.normal);
      v.normal = length > 0 ? v.normal / length : Vec3(0, 0, -1);
    }
  }

  const tinygltf::Model& model_;
  Mesh& mesh_;
  bool first_vertex_ = true;
};

} // namespace

TextureDecode decode_texture(std::span<const std::byte> bytes, std::string name) {
  if (bytes.empty()) return {nullptr, "no bytes"};
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return {nullptr, "too large"};
  }
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return {nullptr, SDL_GetError()};
  return from_surface(IMG_Load_RW(rw, 1), std::move(name));
}

TextureDecode load_texture_file(const std::filesystem::path& file, std::string name) {
  return from_surface(IMG_Load(file.string().c_str()), std::move(name));
}

std::string save_png(const std::filesystem::path& file, int width, int height,
                     std::span<const std::uint8_t> rgba) {
  if (rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    return "pixel count does not match the size";
  }
  // SDL only reads the pixels, whatever the signature says.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint8_t*>(rgba.data()), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return SDL_GetError();
  const int status = IMG_SavePNG(surface, file.string().c_str());
  SDL_FreeSurface(surface);
  return status == 0 ? std::string() : std::string(IMG_GetError());
}

MeshLoad load_gltf(const std::filesystem::path& file) {
  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(&skip_image, nullptr);
  tinygltf::Model model;
  std::string error;
  std::string warning;
  const bool binary = file.extension() == ".glb";
  const bool ok = binary ? loader.LoadBinaryFromFile(&model, &error, &warning, file.string())
                         : loader.LoadASCIIFromFile(&model, &error, &warning, file.string());
  if (!ok) return {nullptr, error.empty() ? std::string("not a glTF file") : error};

  auto mesh = std::make_shared<Mesh>();
  mesh->name = file.stem().string();
  GltfBaker baker(model, *mesh);
  bool baked = true;
  if (!model.scenes.empty()) {
    const int scene =
        model.defaultScene >= 0 && model.defaultScene < static_cast<int>(model.scenes.size())
            ? model.defaultScene
            : 0;
    for (int root : model.scenes[static_cast<std::size_t>(scene)].nodes) {
      if (!(baked = baker.node(root, Mat4(1.0f), error))) break;
    }
  } else if (!model.meshes.empty()) {
    baked = baker.mesh(0, Mat4(1.0f), error);
  }
  if (!baked) return {nullptr, error};
  if (mesh->sub_meshes.empty()) return {nullptr, "no triangles"};
  return {std::move(mesh), {}};
}

void register_render_assets(AssetDatabase& db) {
  db.register_loader<Texture>(
      [](const std::filesystem::path& file, const std::string& path, AssetDatabase&) {
        TextureDecode decoded = load_texture_file(file, file.stem().string());
        if (!decoded.texture) content_fail("texture '" + path + "': " + decoded.error);
        return decoded.texture;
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
        sprite->pixels_per_unit = record.pixelsPerUnit;
        sprite->border = record.border;
        return sprite;
      });
  db.register_loader<Mesh>(
      [](const std::filesystem::path& file, const std::string& path, AssetDatabase&) {
        MeshLoad loaded = load_gltf(file);
        if (!loaded.mesh) content_fail("mesh '" + path + "': " + loaded.error);
        return loaded.mesh;
      });
}

} // namespace zc
