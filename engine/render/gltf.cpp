// Meshes from glTF 2.0 through tinygltf: the triangles only, baked into one space.
#include "engine/render/assets.hpp"

#include <tiny_gltf.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstring>

namespace zc {
namespace {

// Reports success without decoding, so a picture in a format tinygltf cannot read does not stop
// the geometry from loading.
bool skip_image(tinygltf::Image*, const int, std::string*, std::string*, int, int,
                const unsigned char*, int, void*) {
  return true;
}

// The bytes behind a buffer view.
Result<const std::vector<unsigned char>*> view_data(const tinygltf::Model& model,
                                                    const tinygltf::BufferView& view) {
  if (view.buffer < 0 || view.buffer >= static_cast<int>(model.buffers.size())) {
    return Error{"buffer view without a buffer"};
  }
  // Points into the model, so it holds only while the model lives and its buffers are not changed.
  return &model.buffers[static_cast<std::size_t>(view.buffer)].data;
}

// `components` numbers per element of an accessor, as floats; integer data must be normalized
// (texture coordinates may be stored that way).
Result<std::vector<float>> read_accessor(const tinygltf::Model& model, int index, int components) {
  const std::string which = "accessor " + std::to_string(index);
  if (index < 0 || index >= static_cast<int>(model.accessors.size())) {
    return Error{which + " does not exist"};
  }
  const tinygltf::Accessor& a = model.accessors[static_cast<std::size_t>(index)];
  if (a.sparse.isSparse) return Error{"sparse accessors are not supported"};
  // The caller's component count must match exactly, 3 for positions and 2 for texture
  // coordinates. An accessor without a buffer view, which glTF reads as zeros, is refused here as
  // well.
  if (tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type)) != components ||
      a.bufferView < 0 || a.bufferView >= static_cast<int>(model.bufferViews.size())) {
    return Error{which + " has the wrong shape"};
  }
  const tinygltf::BufferView& view = model.bufferViews[static_cast<std::size_t>(a.bufferView)];
  const Result<const std::vector<unsigned char>*> buffer = view_data(model, view);
  if (!buffer) return Error{buffer.error()};
  const auto& data = **buffer;
  const int size = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
  // The view's own stride for interleaved data, or the packed element size when the view gives
  // none.
  const int stride = a.ByteStride(view);
  if (size <= 0 || stride <= 0) return Error{which + " has a bad layout"};
  // The accessor's offset counts from the start of its view, and the view's from the start of the
  // buffer.
  const std::size_t start = view.byteOffset + a.byteOffset;
  const std::size_t element = static_cast<std::size_t>(size) * static_cast<std::size_t>(components);
  // The last element needs only its own bytes, not a whole stride: 10 positions of 12 bytes at
  // stride 32 need 32 * 9 + 12 = 300 bytes, not 320. The test of the count keeps count - 1 from
  // wrapping round at zero. The end is that of the view or of the buffer, whichever comes first.
  if (a.count > 0 && (start + static_cast<std::size_t>(stride) * (a.count - 1) + element >
                      std::min(data.size(), view.byteOffset + view.byteLength))) {
    return Error{which + " runs past its buffer"};
  }
  std::vector<float> out(a.count * static_cast<std::size_t>(components));
  for (std::size_t i = 0; i < a.count; ++i) {
    const unsigned char* at = data.data() + start + i * static_cast<std::size_t>(stride);
    for (int c = 0; c < components; ++c) {
      const unsigned char* p = at + static_cast<std::size_t>(c) * static_cast<std::size_t>(size);
      float v = 0;
      switch (a.componentType) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT:
        // Copied rather than read through a cast pointer, as the bytes may not be aligned for a
        // float.
        std::memcpy(&v, p, 4);
        break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        // Maps 0..255 to 0..1, so 51 becomes 0.2; the 16-bit case does the same with 65535.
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
                                                std::size_t vertex_count) {
  std::vector<std::uint32_t> out;
  // Numbering the vertices 0, 1, 2 and so on lets the rest of the baker treat indexed and
  // unindexed primitives alike.
  if (index < 0) {
    out.resize(vertex_count);
    for (std::size_t i = 0; i < vertex_count; ++i) out[i] = static_cast<std::uint32_t>(i);
    return out;
  }
  if (index >= static_cast<int>(model.accessors.size())) {
    return Error{"index accessor does not exist"};
  }
  const tinygltf::Accessor& a = model.accessors[static_cast<std::size_t>(index)];
  if (a.bufferView < 0 || a.bufferView >= static_cast<int>(model.bufferViews.size()) ||
      a.type != TINYGLTF_TYPE_SCALAR) {
    return Error{"bad index accessor"};
  }
  const tinygltf::BufferView& view = model.bufferViews[static_cast<std::size_t>(a.bufferView)];
  const Result<const std::vector<unsigned char>*> buffer = view_data(model, view);
  if (!buffer) return Error{buffer.error()};
  const auto& data = **buffer;
  const int size = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
  const std::size_t start = view.byteOffset + a.byteOffset;
  if (size <= 0 || start + a.count * static_cast<std::size_t>(size) > data.size()) {
    return Error{"indices run past their buffer"};
  }
  out.resize(a.count);
  for (std::size_t i = 0; i < a.count; ++i) {
    // Indices are read back to back, without a stride: glTF allows one only on views of vertex
    // attributes.
    const unsigned char* p = data.data() + start + i * static_cast<std::size_t>(size);
    std::uint32_t v = 0;
    // Indices of 1, 2 or 4 bytes are all widened to 32 bits.
    if (size == 1) v = *p;
    if (size == 2) {
      std::uint16_t s = 0;
      std::memcpy(&s, p, 2);
      v = s;
    }
    if (size == 4) std::memcpy(&v, p, 4);
    // smooth_normals() uses these values as subscripts without a further check, so one bad index
    // fails the whole load here.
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

// Flattens a node tree into one Mesh: every triangle primitive becomes a sub-mesh with its
// vertices already transformed, and the bounds grow over all of them. It keeps references, so the
// model and the mesh must outlive it.
class GltfBaker {
public:
  GltfBaker(const tinygltf::Model& model, Mesh& mesh) : model_(model), mesh_(mesh) {}

  Status mesh(int index, const Mat4& transform) {
    if (index < 0 || index >= static_cast<int>(model_.meshes.size())) {
      return Error{"mesh " + std::to_string(index) + " does not exist"};
    }
    for (const auto& primitive : model_.meshes[static_cast<std::size_t>(index)].primitives) {
      // Points, lines, strips and fans are passed over without an error; a mode of -1 is taken as
      // triangles.
      if (primitive.mode != TINYGLTF_MODE_TRIANGLES && primitive.mode != -1) continue;
      if (Status baked = this->primitive(primitive, transform); !baked) return baked;
    }
    return {};
  }

  // Bakes the node's own mesh, then its children, depth first. A mesh used by several nodes is
  // baked once for each, with that node's transform.
  Status node(int index, const Mat4& parent, int depth = 0) {
    // The depth limit ends the recursion if a broken file makes a node its own descendant.
    if (index < 0 || index >= static_cast<int>(model_.nodes.size()) || depth > 64) {
      return Error{"bad node hierarchy"};
    }
    const tinygltf::Node& n = model_.nodes[static_cast<std::size_t>(index)];
    // Parent on the left, so the node's own transform applies first and those of its ancestors
    // after it.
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
  // Everything that can fail comes before the first change to the mesh, so a refused primitive
  // leaves no partial sub-mesh and does not touch the bounds.
  Status primitive(const tinygltf::Primitive& p, const Mat4& transform) {
    auto attribute = [&](const char* name) {
      auto it = p.attributes.find(name);
      return it == p.attributes.end() ? -1 : it->second;
    };
    if (attribute("POSITION") < 0) return Error{"a primitive has no POSITION"};
    Result<std::vector<float>> positions = read_accessor(model_, attribute("POSITION"), 3);
    if (!positions) return Error{positions.error()};
    const std::size_t count = positions->size() / 3;
    std::vector<float> normals;
    if (attribute("NORMAL") >= 0) {
      Result<std::vector<float>> read = read_accessor(model_, attribute("NORMAL"), 3);
      if (!read) return Error{read.error()};
      normals = std::move(read).value();
    }
    std::vector<float> uvs;
    if (attribute("TEXCOORD_0") >= 0) {
      Result<std::vector<float>> read = read_accessor(model_, attribute("TEXCOORD_0"), 2);
      if (!read) return Error{read.error()};
      uvs = std::move(read).value();
    }
    // The vertex loop reads all the arrays with the position's index, so a shorter one would be
    // read past its end.
    if ((!normals.empty() && normals.size() != count * 3) ||
        (!uvs.empty() && uvs.size() != count * 2)) {
      return Error{"a primitive's attributes differ in length"};
    }
    Result<std::vector<std::uint32_t>> indices = read_indices(model_, p.indices, count);
    if (!indices) return Error{indices.error()};
    SubMesh sub;
    sub.indices = std::move(indices).value();
    // Drops an incomplete last triangle: 8 indices become 6. The winding swap below relies on
    // whole triples.
    sub.indices.resize(sub.indices.size() / 3 * 3);

    // Into our left-handed space: mirror X after the glTF node transform.
    const Mat4 to_ours = glm::scale(Mat4(1.0f), Vec3(-1, 1, 1)) * transform;
    // The inverse transpose keeps normals perpendicular under uneven scaling. With x scaled by 2,
    // the tangent (1, -1, 0) becomes (2, -1, 0) and the normal (1, 1, 0) becomes (0.5, 1, 0), and
    // their dot product is still 0.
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
      // The first vertex of the whole mesh, not of each primitive, seeds the bounds; otherwise
      // their initial values would count as a point inside the box.
      if (first_vertex_) {
        mesh_.bounds_min = mesh_.bounds_max = v.position;
        first_vertex_ = false;
      }
      mesh_.bounds_min = glm::min(mesh_.bounds_min, v.position);
      mesh_.bounds_max = glm::max(mesh_.bounds_max, v.position);
    }
    // The X mirror flips handedness once; a node transform that mirrors flips it back.
    if (glm::determinant(glm::mat3(transform)) < 0) {
      // glTF fronts are counter-clockwise, and the X mirror alone already makes them clockwise.
      // Only a mirroring node needs the swap, which turns (0, 1, 2) into (0, 2, 1).
      for (std::size_t i = 0; i < sub.indices.size(); i += 3)
        std::swap(sub.indices[i + 1], sub.indices[i + 2]);
    }
    // Has to follow the swap, since the generated normals take their direction from the winding.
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
};

} // namespace

Result<std::shared_ptr<Mesh>> load_gltf(const std::filesystem::path& file) {
  tinygltf::TinyGLTF loader;
  // Must be set before loading, which calls it for the images it meets.
  loader.SetImageLoader(&skip_image, nullptr);
  tinygltf::Model model;
  std::string error;
  std::string warning;
  const bool binary = file.extension() == ".glb";
  const bool ok = binary ? loader.LoadBinaryFromFile(&model, &error, &warning, file.string())
                         : loader.LoadASCIIFromFile(&model, &error, &warning, file.string());
  if (!ok) return Error{error.empty() ? std::string("not a glTF file") : error};

  auto mesh = std::make_shared<Mesh>();
  mesh->name = file.stem().string();
  GltfBaker baker(model, *mesh);
  // The default scene is used if its index is valid, otherwise the first; other scenes are
  // ignored. A file without scenes gives just its first mesh, with no node transform.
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
  // Reached by a file that parsed well but holds, for example, only lines or a scene without
  // meshes.
  if (mesh->sub_meshes.empty()) return Error{"no triangles"};
  return mesh;
}

} // namespace zc
