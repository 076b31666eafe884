/*
 * Uploads each sub-mesh into its own vertex array and buffers when a mesh is first asked for, then
 * returns the kept copies. get() looks them up by the mesh's address, and a weak pointer tells the
 * same mesh from a newer one at that address. sweep() drops the entries whose mesh is gone.
 */
#include "engine/render/gl_mesh_cache.hpp"

#include <cstddef>
#include <cstdint>

namespace zc::gl {
namespace {

GpuSubMesh upload(const SubMesh& sub) {
  GpuSubMesh part{make_vertex_array(), make_buffer(), make_buffer(),
                  static_cast<GLsizei>(sub.indices.size())};
  glBindVertexArray(part.vao.get());
  glBindBuffer(GL_ARRAY_BUFFER, part.vbo.get());
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sub.vertices.size() * sizeof(MeshVertex)),
               sub.vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, part.ibo.get());
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(sub.indices.size() * sizeof(std::uint32_t)),
               sub.indices.data(), GL_STATIC_DRAW);
  const auto stride = static_cast<GLsizei>(sizeof(MeshVertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                        buffer_offset(offsetof(MeshVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                        buffer_offset(offsetof(MeshVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, buffer_offset(offsetof(MeshVertex, uv)));
  // The index buffer binding belongs to the vertex array, so unbinding keeps a later index buffer
  // from replacing this part's.
  glBindVertexArray(0);
  return part;
}

} // namespace

// The reference survives the adding of other meshes, but not a sweep() that erases its entry.
const std::vector<GpuSubMesh>& MeshCache::get(const std::shared_ptr<Mesh>& mesh) {
  Entry& entry = entries_[mesh.get()];
  // A null mesh equals a new entry's empty pointer, so it gets no parts and uploads nothing.
  if (entry.source.lock() == mesh) return entry.parts;
  // New, or the address of a mesh that went away.
  entry.source = mesh;
  entry.parts.clear();
  for (const SubMesh& sub : mesh->sub_meshes) entry.parts.push_back(upload(sub));
  ++uploads_;
  return entry.parts;
}

void MeshCache::sweep() {
  std::erase_if(entries_, [](const auto& e) { return e.second.source.expired(); });
}

} // namespace zc::gl
