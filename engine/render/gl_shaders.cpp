/*
 * Holds the GLSL ES sources and turns a vertex and fragment pair into a linked program. Both mesh
 * fragment stages read the outputs of the one mesh vertex stage, so the names and types of the v_
 * variables must agree across the strings; a mismatch shows up only at link time. Each string
 * starts with its #version directive because GLSL ES 3.00 accepts it only on the first line.
 */
#include "engine/render/gl_shaders.hpp"

#include <string>

namespace zc::gl {

// The UV transform is scale in xy and offset in zw: (2, 2, 0.5, 0) takes (0.25, 0.5) to (1, 1).
// The normal leaves here unnormalized, since interpolation would change its length anyway; the lit
// stage normalizes it.
const char* const kMeshVertex = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_model;
uniform mat3 u_normal_matrix;
uniform mat4 u_view_projection;
uniform vec4 u_uv_transform;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
void main() {
  vec4 world = u_model * vec4(a_position, 1.0);
  v_world = world.xyz;
  v_normal = u_normal_matrix * a_normal;
  v_uv = a_uv * u_uv_transform.xy + u_uv_transform.zw;
  gl_Position = u_view_projection * world;
}
)";

// Blinn-Phong with a Schlick fresnel, in linear light: a key light, a hemisphere-tinted ambient
// and a soft rim so that the silhouette separates from the background.
const char* const kLitFragment = R"(#version 300 es
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
uniform sampler2D u_texture;
uniform vec4 u_color;
uniform float u_gloss;
uniform vec3 u_camera_position;
uniform vec3 u_to_light;
uniform vec3 u_light_color;
uniform vec3 u_ambient;
out vec4 o_color;
vec3 to_linear(vec3 c) { return pow(c, vec3(2.2)); }
void main() {
  vec4 base = u_color * texture(u_texture, v_uv);
  vec3 albedo = to_linear(base.rgb);
  vec3 n = normalize(v_normal);
  vec3 v = normalize(u_camera_position - v_world);
  vec3 l = normalize(u_to_light);
  float ndl = max(dot(n, l), 0.0);
  vec3 h = normalize(l + v);
  float shininess = exp2(mix(3.0, 11.0, u_gloss));
  float fresnel = 0.04 + 0.96 * pow(1.0 - max(dot(h, v), 0.0), 5.0);
  float specular = (shininess + 8.0) / 25.1327 * pow(max(dot(n, h), 0.0), shininess) * fresnel *
                   u_gloss * ndl;
  float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0) * (0.15 + 0.35 * u_gloss);
  vec3 ambient = u_ambient * (0.8 + 0.2 * n.y);
  vec3 lit = albedo * (ambient + u_light_color * ndl) + u_light_color * specular +
             rim * mix(u_ambient, u_light_color, 0.5);
  o_color = vec4(pow(clamp(lit, 0.0, 1.0), vec3(1.0 / 2.2)), base.a);
}
)";

// Multiplies the colours as stored, without the conversion to linear light that the lit stage
// does.
const char* const kUnlitFragment = R"(#version 300 es
precision mediump float;
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
uniform sampler2D u_texture;
uniform vec4 u_color;
out vec4 o_color;
void main() { o_color = u_color * texture(u_texture, v_uv); }
)";

// Pixels count from the top left with y down, and clip space has y up, hence the flip: on an 800 x
// 600 screen (0, 0) becomes (-1, 1) and (400, 150) becomes (0, 0.5).
const char* const k2dVertex = R"(#version 300 es
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = vec4(a_position.x / u_screen.x * 2.0 - 1.0, 1.0 - a_position.y / u_screen.y * 2.0,
                     0.0, 1.0);
}
)";

const char* const k2dFragment = R"(#version 300 es
precision mediump float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
out vec4 o_color;
void main() { o_color = v_color * texture(u_texture, v_uv); }
)";

namespace {

// Compiles one stage; the null length passed with the source means that it must be
// zero-terminated.
Result<Shader> compile(GLenum kind, const char* source) {
  Shader shader(glCreateShader(kind));
  const GLuint id = shader.get();
  glShaderSource(id, 1, &source, nullptr);
  glCompileShader(id);
  GLint ok = 0;
  glGetShaderiv(id, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // Zero-filled, so the message still ends properly if the driver writes nothing; a log longer
    // than 1023 characters is cut.
    char text[1024] = {};
    glGetShaderInfoLog(id, sizeof text, nullptr, text);
    return Error{std::string("shader: ") + text};
  }
  return shader;
}

} // namespace

// Stops at the first stage that fails, so an error in the fragment stage is not reported until the
// vertex stage compiles.
Result<Program> build_program(const char* vertex, const char* fragment) {
  Result<Shader> vs = compile(GL_VERTEX_SHADER, vertex);
  if (!vs) return Error{vs.error()};
  Result<Shader> fs = compile(GL_FRAGMENT_SHADER, fragment);
  if (!fs) return Error{fs.error()};
  Program program(glCreateProgram());
  const GLuint id = program.get();
  glAttachShader(id, vs->get());
  glAttachShader(id, fs->get());
  glLinkProgram(id);
  GLint ok = 0;
  glGetProgramiv(id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char text[1024] = {};
    glGetProgramInfoLog(id, sizeof text, nullptr, text);
    return Error{std::string("program: ") + text};
  }
  return program;
}

} // namespace zc::gl
