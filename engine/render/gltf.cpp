// Meshes from glTF 2.0 through tinygltf: the triangles only, baked into one space. The file and
// its buffers are read by us (regular files only, within one budget of bytes), its JSON is checked
// for depth and size before tinygltf walks it by recursion, and every count, offset and length it
// gives is checked against the bytes that exist before anything is read or allocated for it.
#include "engine/render/assets.hpp"

#include "engine/core/text_file.hpp"

#include <tiny_gltf.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstring>
#include <exception>

namespace zc {
namespace {

// The file and every file it names, together: far beyond any model of ours.
constexpr std::size_t kMaxGltfBytes = std::size_t{64} * 1024 * 1024;
// tinygltf keeps a few hundred bytes for each value of the JSON (a node, a number in a list), so
// their number, not the file's size, bounds what its parse takes: 65,536 are a few megabytes.
constexpr std::size_t kMaxJsonValues = std::size_t{1} << 16;
// Node placements (a node reached through two parents is placed twice) and primitives baked.
constexpr std::size_t kMaxPlacements = 4096;
// What the baked mesh may hold: 2^21 vertices are 64 MiB.
constexpr std::size_t kMaxVertices = std::size_t{1} << 21;
constexpr std::size_t kMaxIndices = std::size_t{1} << 23;

// Reports success without decoding, so a picture in a format tinygltf cannot read does not stop
// the geometry from loading.
bool skip_image(tinygltf::Image*, const int, std::string*, std::string*, int, int,
                const unsigned char*, int, void*) {
  return true;
}

// The files tinygltf asks for: only beside the model (never looked up in the working folder),
// read as every file is, and counted against kMaxGltfBytes.
struct ModelFiles {
  std::string folder;
  std::size_t left = kMaxGltfBytes;

  static bool exists(const std::string& path, void* user) {
    // Whatever is there, the read says what is wrong with it.
    const std::string& folder = static_cast<ModelFiles*>(user)->folder;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0;
  }
  static std::string expand(const std::string& path, void*) { return path; }
  static bool read(std::vector<unsigned char>* out, std::string* error, const std::string& path,
                   void* user) {
    Result<std::string> bytes = static_cast<ModelFiles*>(user)->take(path);
    if (!bytes) {
      if (error) *error += bytes.error();
      return false;
    }
    out->assign(bytes->begin(), bytes->end());
    return true;
  }
  static bool write(std::string*, const std::string&, const std::vector<unsigned char>&, void*) {
    return false;
  }

  Result<std::string> take(const std::filesystem::path& path) {
    Result<std::string> bytes = read_text_file(path, kMaxGltfBytes);
    if (!bytes) return bytes;
    if (bytes->size() > left) {
      return Error{"the model and its buffers are larger than " + byte_size_text(kMaxGltfBytes) +
                   " together"};
    }
    left -= bytes->size();
    return bytes;
  }
};

// Whether `count` elements of `element` bytes, `stride` apart from `offset` on, lie within `size`
// bytes; without overflowing, whatever the numbers.
bool spans_within(std::size_t size, std::size_t offset, std::size_t count, std::size_t stride,
                  std::size_t element) {
  if (offset > size) return false;
  if (count == 0) return true;
  if (element > size - offset) return false;
  return count - 1 <= (size - offset - element) / stride;
}

// The bytes behind a buffer view, once the view lies within its buffer.
Result<std::span<const unsigned char>> view_data(const tinygltf::Model& model, int index) {
  if (index < 0 || index >= static_cast<int>(model.bufferViews.size())) {
    return Error{"buffer view " + std::to_string(index) + " does not exist"};
  }
  const tinygltf::BufferView& view = model.bufferViews[static_cast<std::size_t>(index)];
  if (view.buffer < 0 || view.buffer >= static_cast<int>(model.buffers.size())) {
    return Error{"buffer view " + std::to_string(index) + " has no buffer"};
  }
  const auto& data = model.buffers[static_cast<std::size_t>(view.buffer)].data;
  if (!spans_within(data.size(), view.byteOffset, 1, 1, view.byteLength)) {
    return Error{"buffer view " + std::to_string(index) + " runs past its buffer"};
  }
  return std::span(data).subspan(view.byteOffset, view.byteLength);
}

// `components` numbers per element of an accessor of at most `max_count` elements, as floats;
// integer data must be normalized (texture coordinates may be stored that way).
Result<std::vector<float>> read_accessor(const tinygltf::Model& model, int index, int components,
                                         std::size_t max_count) {
  const std::string which = "accessor " + std::to_string(index);
  if (index < 0 || index >= static_cast<int>(model.accessors.size())) {
    return Error{which + " does not exist"};
  }
  const tinygltf::Accessor& a = model.accessors[static_cast<std::size_t>(index)];
  if (a.sparse.isSparse) return Error{"sparse accessors are not supported"};
  if (tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type)) != components ||
      a.bufferView < 0 || a.bufferView >= static_cast<int>(model.bufferViews.size())) {
    return Error{which + " has the wrong shape"};
  }
  if (a.count > max_count) {
    return Error{which + " has " + std::to_string(a.count) + " elements, more than the " +
                 std::to_string(max_count) + " it may have here"};
  }
  const Result<std::span<const unsigned char>> data = view_data(model, a.bufferView);
  if (!data) return Error{data.error()};
  const tinygltf::BufferView& view = model.bufferViews[static_cast<std::size_t>(a.bufferView)];
  const int size = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
  const int stride = a.ByteStride(view);
  if (size <= 0 || stride <= 0) return Error{which + " has a bad layout"};
  const std::size_t element = static_cast<std::size_t>(size) * static_cast<std::size_t>(components);
  if (!spans_within(data->size(), a.byteOffset, a.count, static_cast<std::size_t>(stride),
                    element)) {
    return Error{which + " runs past its buffer view"};
  }
  std::vector<float> out(a.count * static_cast<std::size_t>(components));
  for (std::size_t i = 0; i < a.count; ++i) {
    const unsigned char* at = data->data() + a.byteOffset + i * static_cast<std::size_t>(stride);
    for (int c = 0; c < components; ++c) {
      const unsigned char* p = at + static_cast<std::size_t>(c) * static_cast<std::size_t>(size);
      float v = 0;
      switch (a.componentType) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT:
        std::memcpy(&v, p, 4);
        break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        v = static_cast<float>(*p) / 255.0f;
        break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        std::uint16_t s = 0;
        std::memcpy(&s, p, 2);
        v = static_cast<float>(s) / 65535.0f;
        break;
      }
      default:
        return Error{which + " has an unsupported component type"};
      }
      out[i * static_cast<std::size_t>(components) + static_cast<std::size_t>(c)] = v;
    }
  }
  return out;
}

// Without an index accessor (`index` < 0) every vertex in order.
Result<std::vector<std::uint32_t>> read_indices(const tinygltf::Model& model, int index,
                                                std::size_t vertex_count, std::size_t max_count) {
  std::vector<std::uint32_t> out;
  if (index < 0) {
    if (vertex_count > max_count) return Error{"more indices than a mesh may take"};
    out.resize(vertex_count);
    for (std::size_t i = 0; i < vertex_count; ++i) out[i] = static_cast<std::uint32_t>(i);
    return out;
  }
  if (index >= static_cast<int>(model.accessors.size())) {
    return Error{"index accessor does not exist"};
  }
  const tinygltf::Accessor& a = model.accessors[static_cast<std::size_t>(index)];
  if (a.bufferView < 0 || a.type != TINYGLTF_TYPE_SCALAR ||
      (a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
       a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
       a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)) {
    return Error{"bad index accessor"};
  }
  if (a.count > max_count) {
    return Error{"index accessor has " + std::to_string(a.count) + " indices, more than the " +
                 std::to_string(max_count) + " a mesh may still take"};
  }
  const Result<std::span<const unsigned char>> data = view_data(model, a.bufferView);
  if (!data) return Error{data.error()};
  const auto size = static_cast<std::size_t>(
      tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType)));
  if (!spans_within(data->size(), a.byteOffset, a.count, size, size)) {
    return Error{"indices run past their buffer view"};
  }
  out.resize(a.count);
  for (std::size_t i = 0; i < a.count; ++i) {
    const unsigned char* p = data->data() + a.byteOffset + i * size;
    std::uint32_t v = 0;
    if (size == 1) v = *p;
    if (size == 2) {
      std::uint16_t s = 0;
      std::memcpy(&s, p, 2);
      v = s;
    }
    if (size == 4) std::memcpy(&v, p, 4);
    if (v >= vertex_count) return Error{"an index points past the vertices"};
    out[i] = v;
  }
  return out;
}

// The node's transform relative to its parent. A full matrix takes precedence over separate
// translation, rotation and scale, and any of those that is absent counts as identity.
Mat4 node_matrix(const tinygltf::Node& node) {
  if (node.matrix.size() == 16) {
    // glTF stores matrices column by column, as glm does: element 12 goes to m[3][0], the x of the
    // translation.
    Mat4 m(1.0f);
    for (int i = 0; i < 16; ++i)
      m[i / 4][i % 4] = static_cast<float>(node.matrix[static_cast<std::size_t>(i)]);
    return m;
  }
  // Each step multiplies on the right, which gives T * R * S: a point is scaled first, then
  // rotated, then moved. Another order would skew or misplace the node.
  Mat4 m(1.0f);
  if (node.translation.size() == 3) {
    m = glm::translate(m, Vec3(node.translation[0], node.translation[1], node.translation[2]));
  }
  if (node.rotation.size() == 4) {
    // glTF stores a quaternion as x, y, z, w, while the constructor takes w first.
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

  Status mesh(int index, const Mat4& transform) {
    if (index < 0 || index >= static_cast<int>(model_.meshes.size())) {
      return Error{"mesh " + std::to_string(index) + " does not exist"};
    }
    for (const auto& primitive : model_.meshes[static_cast<std::size_t>(index)].primitives) {
      if (primitive.mode != TINYGLTF_MODE_TRIANGLES && primitive.mode != -1) continue;
      if (Status placed = place(); !placed) return placed;
      if (Status baked = this->primitive(primitive, transform); !baked) return baked;
    }
    return {};
  }

  Status node(int index, const Mat4& parent, int depth = 0) {
    if (index < 0 || index >= static_cast<int>(model_.nodes.size()) || depth > 64) {
      return Error{"bad node hierarchy"};
    }
    if (Status placed = place(); !placed) return placed;
    const tinygltf::Node& n = model_.nodes[static_cast<std::size_t>(index)];
    const Mat4 world = parent * node_matrix(n);
    if (n.mesh >= 0) {
      if (Status baked = mesh(n.mesh, world); !baked) return baked;
    }
    for (int child : n.children) {
      if (Status baked = node(child, world, depth + 1); !baked) return baked;
    }
    return {};
  }

private:
  // Every node placed and every primitive baked counts: shared meshes and nodes reached through
  // many parents would otherwise multiply a small file into gigabytes.
  Status place() {
    if (++placements_ <= kMaxPlacements) return {};
    return Error{"more than " + std::to_string(kMaxPlacements) + " node placements and primitives"};
  }

  Status primitive(const tinygltf::Primitive& p, const Mat4& transform) {
    auto attribute = [&](const char* name) {
      auto it = p.attributes.find(name);
      return it == p.attributes.end() ? -1 : it->second;
    };
    if (attribute("POSITION") < 0) return Error{"a primitive has no POSITION"};
    const std::size_t vertices_left = kMaxVertices - vertices_;
    Result<std::vector<float>> positions =
        read_accessor(model_, attribute("POSITION"), 3, vertices_left);
    if (!positions) return Error{positions.error()};
    const std::size_t count = positions->size() / 3;
    std::vector<float> normals;
    if (attribute("NORMAL") >= 0) {
      Result<std::vector<float>> read = read_accessor(model_, attribute("NORMAL"), 3, count);
      if (!read) return Error{read.error()};
      normals = std::move(read).value();
    }
    std::vector<float> uvs;
    if (attribute("TEXCOORD_0") >= 0) {
      Result<std::vector<float>> read = read_accessor(model_, attribute("TEXCOORD_0"), 2, count);
      if (!read) return Error{read.error()};
      uvs = std::move(read).value();
    }
    if ((!normals.empty() && normals.size() != count * 3) ||
        (!uvs.empty() && uvs.size() != count * 2)) {
      return Error{"a primitive's attributes differ in length"};
    }
    Result<std::vector<std::uint32_t>> indices =
        read_indices(model_, p.indices, count, kMaxIndices - indices_);
    if (!indices) return Error{indices.error()};
    vertices_ += count;
    indices_ += indices->size();
    SubMesh sub;
    sub.indices = std::move(indices).value();
    sub.indices.resize(sub.indices.size() / 3 * 3);

    // Into our left-handed space: mirror X after the glTF node transform.
    const Mat4 to_ours = glm::scale(Mat4(1.0f), Vec3(-1, 1, 1)) * transform;
    const glm::mat3 normal_matrix = glm::transpose(glm::inverse(glm::mat3(to_ours)));
    const std::vector<float>& xyz = *positions;
    sub.vertices.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      MeshVertex& v = sub.vertices[i];
      v.position = Vec3(to_ours * Vec4(xyz[i * 3], xyz[i * 3 + 1], xyz[i * 3 + 2], 1));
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
    return {};
  }

  // Sums the face normals at each vertex, then normalizes. The cross product's length is twice the
  // triangle's area, so large faces weigh more. Only vertices shared by index are smoothed
  // together; duplicates at one position keep a hard edge.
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
      // A vertex that no triangle uses, or only triangles without area, has a zero sum; the fixed
      // direction avoids a division by zero.
      v.normal = length > 0 ? v.normal / length : Vec3(0, 0, -1);
    }
  }

  const tinygltf::Model& model_;
  Mesh& mesh_;
  bool first_vertex_ = true;
  std::size_t placements_ = 0;
  std::size_t vertices_ = 0;
  std::size_t indices_ = 0;
};

// The JSON tinygltf will parse: the whole file, or a GLB's first chunk.
Result<std::string_view> json_of(const std::string& bytes, bool binary) {
  if (!binary) return std::string_view(bytes);
  const auto le32 = [&bytes](std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  if (bytes.size() < 20 || bytes.compare(0, 4, "glTF") != 0 || le32(16) != 0x4E4F534A) {
    return Error{"not a glTF binary"};
  }
  const std::size_t length = le32(12);
  if (length > bytes.size() - 20) return Error{"a glTF binary whose JSON runs past its end"};
  return std::string_view(bytes).substr(20, length);
}

Status read_model(const std::filesystem::path& file, tinygltf::Model& model) {
  ModelFiles files;
  const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  files.folder = folder.string() + "/";
  Result<std::string> bytes = files.take(file);
  if (!bytes) return Error{bytes.error()};
  const bool binary = file.extension() == ".glb";
  const Result<std::string_view> json = json_of(*bytes, binary);
  if (!json) return Error{json.error()};
  // tinygltf copies `extras` and `extensions` by recursion, one stack frame a level.
  if (JsonFailure failure; !check_json_text(*json, &failure, kMaxJsonValues)) {
    return Error{"invalid JSON: " + failure.message};
  }
  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(&skip_image, nullptr);
  loader.SetFsCallbacks(
      {&ModelFiles::exists, &ModelFiles::expand, &ModelFiles::read, &ModelFiles::write, &files});
  std::string error;
  std::string warning;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes->data());
  const auto size = static_cast<unsigned int>(bytes->size());
  bool ok = false;
  // The reading is ours and bounded; a throw from the parser is still its verdict on the file.
  try {
    ok = binary ? loader.LoadBinaryFromMemory(&model, &error, &warning, data, size, folder.string())
                : loader.LoadASCIIFromString(&model, &error, &warning, bytes->data(), size,
                                             folder.string());
  } catch (const std::exception& e) {
    return Error{std::string("not a glTF file tinygltf can read: ") + e.what()};
  }
  while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
  if (!ok) return Error{error.empty() ? std::string("not a glTF file") : error};
  return {};
}

} // namespace

Result<std::shared_ptr<Mesh>> load_gltf(const std::filesystem::path& file) {
  tinygltf::Model model;
  if (Status read = read_model(file, model); !read) return Error{read.error()};

  auto mesh = std::make_shared<Mesh>();
  mesh->name = file.stem().string();
  GltfBaker baker(model, *mesh);
  if (!model.scenes.empty()) {
    const int scene =
        model.defaultScene >= 0 && model.defaultScene < static_cast<int>(model.scenes.size())
            ? model.defaultScene
            : 0;
    for (int root : model.scenes[static_cast<std::size_t>(scene)].nodes) {
      if (Status baked = baker.node(root, Mat4(1.0f)); !baked) return Error{baked.error()};
    }
  } else if (!model.meshes.empty()) {
    if (Status baked = baker.mesh(0, Mat4(1.0f)); !baked) return Error{baked.error()};
  }
  if (mesh->sub_meshes.empty()) return Error{"no triangles"};
  return mesh;
}

} // namespace zc
