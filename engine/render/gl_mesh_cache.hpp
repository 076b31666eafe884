#pragma once
// The GPU copies of meshes: vertex and index buffers made when a mesh is first drawn. Entries
// hold their mesh weakly, like the texture cache's, and sweep() frees those of meshes that went
// away. Meshes do not change once loaded.
#include "engine/render/assets.hpp"
#include "engine/render/gl_objects.hpp"

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zc::gl {

struct GpuSubMesh {
  VertexArray vao;
  Buffer vbo, ibo;
  GLsizei count = 0;
};

class MeshCache {
public:
  // One part for each sub-mesh, in order.
  const std::vector<GpuSubMesh>& get(const std::shared_ptr<Mesh>& mesh);
  void sweep();
  std::size_t size() const { return entries_.size(); }
  // Meshes uploaded since the last call.
  int take_upload_count() { return std::exchange(uploads_, 0); }

private:
  struct Entry {
    std::weak_ptr<const Mesh> source;
    std::vector<GpuSubMesh> parts;
  };
  std::unordered_map<const Mesh*, Entry> entries_;
  int uploads_ = 0;
};

} // namespace zc::gl
