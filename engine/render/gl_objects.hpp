#pragma once
// GL object names that delete themselves, so each part of the GL renderer frees what it made by
// going out of scope (the surface's context is still current then: the renderer goes before its
// window).
#include <GLES3/gl3.h>

#include <cstddef>
#include <utility>

namespace zc::gl {

template <void (*Delete)(GLuint)> class Object {
public:
  Object() = default;
  explicit Object(GLuint id) : id_(id) {}
  ~Object() { reset(); }
  Object(Object&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  Object& operator=(Object&& other) noexcept {
    if (this != &other) {
      reset();
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  GLuint get() const { return id_; }
  explicit operator bool() const { return id_ != 0; }

private:
  void reset() {
    if (id_) Delete(id_);
    id_ = 0;
  }
  GLuint id_ = 0;
};

inline void delete_shader(GLuint id) { glDeleteShader(id); }
inline void delete_program(GLuint id) { glDeleteProgram(id); }
inline void delete_buffer(GLuint id) { glDeleteBuffers(1, &id); }
inline void delete_vertex_array(GLuint id) { glDeleteVertexArrays(1, &id); }
inline void delete_texture(GLuint id) { glDeleteTextures(1, &id); }

using Shader = Object<&delete_shader>;
using Program = Object<&delete_program>;
using Buffer = Object<&delete_buffer>;
using VertexArray = Object<&delete_vertex_array>;
using TextureObject = Object<&delete_texture>;

inline Buffer make_buffer() {
  GLuint id = 0;
  glGenBuffers(1, &id);
  return Buffer(id);
}
inline VertexArray make_vertex_array() {
  GLuint id = 0;
  glGenVertexArrays(1, &id);
  return VertexArray(id);
}
inline TextureObject make_texture() {
  GLuint id = 0;
  glGenTextures(1, &id);
  return TextureObject(id);
}

// A byte offset into the bound buffer, in the pointer type GL takes it as (vertex attributes,
// element indices).
inline const void* buffer_offset(std::size_t bytes) {
  return reinterpret_cast<const void*>(bytes); // NOLINT(performance-no-int-to-ptr): GL's API
}

} // namespace zc::gl
