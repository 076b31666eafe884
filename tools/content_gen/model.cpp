#include "tools/content_gen/model.hpp"

#include "tools/content_gen/maths.hpp"

#include <glm/glm.hpp>
#include <glm/gtc/constants.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace zc::content {

namespace {

using glm::vec2;
using glm::vec3;
using json = nlohmann::json;
constexpr float kHalfPi = kPi / 2;

struct Mesh {
  std::vector<vec3> positions, normals;
  std::vector<vec2> uvs;
  std::vector<std::uint32_t> indices;

  std::uint32_t vertex(vec3 p, vec3 n, vec2 uv) {
    positions.push_back(p);
    normals.push_back(glm::normalize(n));
    uvs.push_back(uv);
    return static_cast<std::uint32_t>(positions.size() - 1);
  }
  // Winds each triangle counter-clockwise seen from outside, judged by its vertex normals, so the
  // builders need not track orientation.
  void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    const vec3 face = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
    if (glm::dot(face, face) < 1e-14f) return; // degenerate
    if (glm::dot(face, normals[a] + normals[b] + normals[c]) < 0) std::swap(b, c);
    indices.insert(indices.end(), {a, b, c});
  }
  void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    triangle(a, b, c);
    triangle(a, c, d);
  }
  // Joins two rows of `n` vertices starting at r0 and r1; closed rows wrap round.
  void strip(std::uint32_t r0, std::uint32_t r1, std::uint32_t n, bool closed) {
    const std::uint32_t end = closed ? n : n - 1;
    for (std::uint32_t i = 0; i < end; ++i) {
      const std::uint32_t j = (i + 1) % n;
      quad(r0 + i, r0 + j, r1 + j, r1 + i);
    }
  }
  void translate(vec3 d) {
    for (auto& p : positions) p += d;
  }
};

// ---- the body: a rounded rectangle grown by a ball, i.e. a flat pebble with a full round edge.

constexpr float kBodyWidth = 0.56f, kBodyHeight = 0.86f, kBodyDepth = 0.30f;
constexpr float kEdge = kBodyDepth / 2;            // the round edge's radius
constexpr float kInnerX = kBodyWidth / 2 - kEdge;  // inner rectangle half width
constexpr float kInnerY = kBodyHeight / 2 - kEdge; // and half height
constexpr float kInnerCorner = 0.11f;              // its corner radius
constexpr int kOutline = 96, kEdgeSteps = 10, kCapRings = 4;

struct OutlinePoint {
  vec2 p, n; // position and outward normal on the inner rounded rectangle
};

std::vector<OutlinePoint> outline() {
  // Evenly spaced by arc length, clockwise seen from +Z, starting at the top centre.
  struct Segment {
    vec2 from, to; // straight when radius is 0
    vec2 centre;
    float a0, a1, radius;
    float length() const {
      return radius > 0 ? std::abs(a1 - a0) * radius : glm::length(to - from);
    }
  };
  const float sx = kInnerX - kInnerCorner, sy = kInnerY - kInnerCorner, r = kInnerCorner;
  const float h = kHalfPi;
  const Segment segments[] = {
      {{0, kInnerY}, {sx, kInnerY}, {}, 0, 0, 0},     {{}, {}, {sx, sy}, h, 0, r},
      {{kInnerX, sy}, {kInnerX, -sy}, {}, 0, 0, 0},   {{}, {}, {sx, -sy}, 0, -h, r},
      {{sx, -kInnerY}, {-sx, -kInnerY}, {}, 0, 0, 0}, {{}, {}, {-sx, -sy}, -h, -2 * h, r},
      {{-kInnerX, -sy}, {-kInnerX, sy}, {}, 0, 0, 0}, {{}, {}, {-sx, sy}, -2 * h, -3 * h, r},
      {{-sx, kInnerY}, {0, kInnerY}, {}, 0, 0, 0},
  };
  float total = 0;
  for (const auto& seg : segments) total += seg.length();
  std::vector<OutlinePoint> out;
  for (int i = 0; i < kOutline; ++i) {
    float s = total * static_cast<float>(i) / kOutline;
    for (const auto& seg : segments) {
      const float len = seg.length();
      if (s > len) {
        s -= len;
        continue;
      }
      const float t = len > 0 ? s / len : 0;
      if (seg.radius > 0) {
        const float a = seg.a0 + (seg.a1 - seg.a0) * t;
        const vec2 n(std::cos(a), std::sin(a));
        out.push_back({seg.centre + n * seg.radius, n});
      } else {
        const vec2 d = glm::normalize(seg.to - seg.from);
        out.push_back({seg.from + (seg.to - seg.from) * t, vec2(-d.y, d.x)});
      }
      break;
    }
  }
  return out;
}

Mesh body() {
  Mesh m;
  const auto ring = outline();
  const auto n = static_cast<std::uint32_t>(ring.size());
  // Front and back use the same planar projection (mirrored for the back so it reads the right
  // way round); the round edge is unrolled outwards from the face so it does not stretch.
  const float reach = std::max(kInnerX, kInnerY) + kEdge * kHalfPi;
  auto uv = [&](vec2 q, bool front) {
    return vec2(0.5f + (front ? q.x : -q.x) / (2 * reach), 0.5f - q.y / (2 * reach));
  };
  for (const bool front : {true, false}) {
    const float side = front ? 1.0f : -1.0f;
    // The cap: rings shrinking to the centre.
    const std::uint32_t centre = m.vertex({0, 0, side * kEdge}, {0, 0, side}, uv({0, 0}, front));
    std::uint32_t previous = 0;
    for (int r = 1; r <= kCapRings; ++r) {
      const float k = static_cast<float>(r) / kCapRings;
      const auto row = static_cast<std::uint32_t>(m.positions.size());
      for (const auto& o : ring)
        m.vertex({o.p * k, side * kEdge}, {0, 0, side}, uv(o.p * k, front));
      if (r == 1) {
        for (std::uint32_t i = 0; i < n; ++i) m.triangle(centre, row + i, row + (i + 1) % n);
      } else {
        m.strip(previous, row, n, true);
      }
      previous = row;
    }
    // The round edge, from the face to the silhouette.
    for (int e = 1; e <= kEdgeSteps; ++e) {
      const float phi = kHalfPi * (1 - static_cast<float>(e) / kEdgeSteps);
      const auto row = static_cast<std::uint32_t>(m.positions.size());
      for (const auto& o : ring) {
        const vec3 normal(o.n * std::cos(phi), side * std::sin(phi));
        const vec3 p = vec3(o.p, 0) + kEdge * normal;
        m.vertex(p, normal, uv(o.p + o.n * (kEdge * (kHalfPi - phi)), front));
      }
      m.strip(previous, row, n, true);
      previous = row;
    }
  }
  return m;
}

// ---- turned parts around an axis along +Z.

struct ProfilePoint {
  float r, z;
  vec2 n; // (radial, z)
};

void lathe(Mesh& m, vec2 centre, const std::vector<ProfilePoint>& profile, int segments,
           float uv_radius) {
  const auto seg = static_cast<std::uint32_t>(segments);
  std::uint32_t previous = 0;
  for (std::size_t k = 0; k < profile.size(); ++k) {
    const auto& pp = profile[k];
    const auto row = static_cast<std::uint32_t>(m.positions.size());
    for (std::uint32_t i = 0; i < seg; ++i) {
      const float a = kTau * static_cast<float>(i) / static_cast<float>(seg);
      const vec2 dir(std::cos(a), std::sin(a));
      const vec2 xy = centre + dir * pp.r;
      const vec2 uv = vec2(0.5f) + vec2(dir.x, -dir.y) * (0.5f * pp.r / uv_radius);
      m.vertex({xy, pp.z}, {dir * pp.n.x, pp.n.y}, uv);
    }
    if (k > 0) m.strip(previous, row, seg, true);
    previous = row;
  }
}

constexpr vec2 kButtonCentre{0, 0.09f};
constexpr float kFace = kEdge; // z of the flat front face
constexpr float kButtonRadius = 0.12f;
constexpr int kSegments = 48;

Mesh button() {
  Mesh m;
  const float top = kFace + 0.05f, bottom = kFace - 0.01f, edge = 0.025f, dome = 0.012f;
  const float flat = kButtonRadius - edge;
  std::vector<ProfilePoint> p;
  // A gentle dome whose slope is zero where it meets the rounded rim.
  p.push_back({0.0f, top + dome, {0, 1}});
  for (int i = 1; i <= 4; ++i) {
    const float s = static_cast<float>(i) / 4;
    const float z = top + dome * (1 - s * s) * (1 - s * s);
    const float slope = dome * 2 * (1 - s * s) * (-2 * s) / flat;
    p.push_back({s * flat, z, glm::normalize(vec2(-slope, 1))});
  }
  for (int i = 1; i <= 5; ++i) {
    const float a = kHalfPi * (1 - static_cast<float>(i) / 5);
    p.push_back(
        {flat + edge * std::cos(a), top - edge + edge * std::sin(a), {std::cos(a), std::sin(a)}});
  }
  p.push_back({kButtonRadius, bottom, {1, 0}});
  lathe(m, kButtonCentre, p, kSegments, kButtonRadius);
  return m;
}

Mesh metal() {
  Mesh m;
  // The bezel round the button: a ring with a half-round top, its foot sunk into the body.
  const float inner = kButtonRadius + 0.006f, outer = kButtonRadius + 0.04f;
  const float width = outer - inner, top = kFace + 0.014f, foot = kFace - 0.03f;
  const float half = width / 2, mid = inner + half;
  std::vector<ProfilePoint> p;
  p.push_back({inner, foot, {-1, 0}});
  for (int i = 0; i <= 8; ++i) {
    const float a = kPi * (1 - static_cast<float>(i) / 8);
    p.push_back(
        {mid + half * std::cos(a), top - half + half * std::sin(a), {std::cos(a), std::sin(a)}});
  }
  p.push_back({outer, foot, {1, 0}});
  lathe(m, kButtonCentre, p, kSegments, outer);

  // The key-ring loop through the top of the body, in the XY plane.
  const vec3 centre(0, kBodyHeight / 2 + 0.015f, 0);
  const float major = 0.07f, minor = 0.018f;
  constexpr int around = 40, tube = 12;
  const auto base = static_cast<std::uint32_t>(m.positions.size());
  for (int i = 0; i <= around; ++i) {
    const float u = static_cast<float>(i) / around, a = kTau * u;
    const vec3 dir(std::cos(a), std::sin(a), 0);
    for (int j = 0; j <= tube; ++j) {
      const float v = static_cast<float>(j) / tube, b = kTau * v;
      const vec3 n = dir * std::cos(b) + vec3(0, 0, std::sin(b));
      m.vertex(centre + dir * major + n * minor, n, {u, v});
    }
  }
  constexpr auto row = static_cast<std::uint32_t>(tube + 1);
  for (std::uint32_t i = 0; i < around; ++i)
    m.strip(base + i * row, base + (i + 1) * row, row, false);
  return m;
}

// ---- glTF output

std::string base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char table[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t b0 = bytes[i];
    const std::uint32_t b1 = i + 1 < bytes.size() ? bytes[i + 1] : 0;
    const std::uint32_t b2 = i + 2 < bytes.size() ? bytes[i + 2] : 0;
    const std::uint32_t v = b0 << 16 | b1 << 8 | b2;
    out += table[v >> 18 & 63];
    out += table[v >> 12 & 63];
    out += i + 1 < bytes.size() ? table[v >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? table[v & 63] : '=';
  }
  return out;
}

class GltfWriter {
public:
  // Returns the primitive's JSON; the data goes into the shared buffer.
  json primitive(const Mesh& m, int material) {
    vec3 lo(1e9f), hi(-1e9f);
    for (const auto& p : m.positions) lo = glm::min(lo, p), hi = glm::max(hi, p);
    const auto count = m.positions.size();
    json attributes = {
        {"POSITION", accessor(view(m.positions.data(), count * 12, 34962), count, "VEC3",
                              json::array({lo.x, lo.y, lo.z}), json::array({hi.x, hi.y, hi.z}))},
        {"NORMAL", accessor(view(m.normals.data(), count * 12, 34962), count, "VEC3")},
        {"TEXCOORD_0", accessor(view(m.uvs.data(), count * 8, 34962), count, "VEC2")},
    };
    if (count > 65535) throw std::runtime_error("mesh too big for 16-bit indices");
    std::vector<std::uint16_t> small(m.indices.begin(), m.indices.end());
    const int indices =
        accessor(view(small.data(), small.size() * 2, 34963), small.size(), "SCALAR", {}, {}, 5123);
    return {{"attributes", attributes}, {"indices", indices}, {"material", material}, {"mode", 4}};
  }

  json finish(json document) const {
    document["asset"] = {{"version", "2.0"}, {"generator", "zorbel-content-gen"}};
    document["buffers"] =
        json::array({{{"byteLength", buffer_.size()},
                      {"uri", "data:application/octet-stream;base64," + base64(buffer_)}}});
    document["bufferViews"] = views_;
    document["accessors"] = accessors_;
    return document;
  }

private:
  int view(const void* data, std::size_t bytes, int target) {
    while (buffer_.size() % 4 != 0) buffer_.push_back(0);
    const std::size_t offset = buffer_.size();
    buffer_.resize(offset + bytes);
    std::memcpy(buffer_.data() + offset, data, bytes);
    views_.push_back(
        {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}, {"target", target}});
    return static_cast<int>(views_.size() - 1);
  }
  int accessor(int view_index, std::size_t count, const char* type, json min = {}, json max = {},
               int component = 5126) {
    json a = {
        {"bufferView", view_index}, {"componentType", component}, {"count", count}, {"type", type}};
    if (!min.is_null()) a["min"] = std::move(min), a["max"] = std::move(max);
    accessors_.push_back(std::move(a));
    return static_cast<int>(accessors_.size() - 1);
  }

  std::vector<std::uint8_t> buffer_;
  json views_ = json::array(), accessors_ = json::array();
};

json material(const char* name, std::array<float, 4> color, float metallic, float roughness) {
  return {
      {"name", name},
      {"pbrMetallicRoughness",
       {{"baseColorFactor", color}, {"metallicFactor", metallic}, {"roughnessFactor", roughness}}}};
}

void save(const json& document, const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << document.dump(1) << '\n';
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

json textured(json mat, int texture) {
  mat["pbrMetallicRoughness"]["baseColorTexture"] = {{"index", texture}};
  return mat;
}

// The one texture, of image 0: core glTF names PNG and JPEG only, a WebP source goes through its
// extension (and the document lists it as used and required).
json webp_texture() {
  return {{"sampler", 0}, {"extensions", {{"EXT_texture_webp", {{"source", 0}}}}}};
}

} // namespace

void write_clicker_gltf(const std::filesystem::path& path) {
  Mesh parts[3] = {button(), body(), metal()};
  // Centre the whole clicker's bounds on the origin.
  vec3 lo(1e9f), hi(-1e9f);
  for (const auto& m : parts)
    for (const auto& p : m.positions) lo = glm::min(lo, p), hi = glm::max(hi, p);
  for (auto& m : parts) m.translate(-(lo + hi) * 0.5f);

  GltfWriter writer;
  json primitives = json::array();
  for (int i = 0; i < 3; ++i) primitives.push_back(writer.primitive(parts[i], i));
  json doc = {
      {"scene", 0},
      {"scenes", json::array({{{"nodes", json::array({0})}}})},
      {"nodes", json::array({{{"name", "Clicker"}, {"mesh", 0}}})},
      {"meshes", json::array({{{"name", "Clicker"}, {"primitives", primitives}}})},
      {"materials", json::array({material("Button", {0.17f, 0.17f, 0.18f, 1}, 0, 0.45f),
                                 textured(material("Skin", {1, 1, 1, 1}, 0, 0.5f), 0),
                                 material("Metal", {0.85f, 0.85f, 0.86f, 1}, 1, 0.3f)})},
      // The default skin; the app swaps the texture for the chosen one.
      {"extensionsUsed", json::array({"EXT_texture_webp"})},
      {"images", json::array({{{"uri", "../skins/skin_1.webp"}}})},
      {"samplers",
       json::array(
           {{{"magFilter", 9729}, {"minFilter", 9987}, {"wrapS", 10497}, {"wrapT", 10497}}})},
      {"textures", json::array({webp_texture()})},
      {"extensionsRequired", json::array({"EXT_texture_webp"})},
  };
  save(writer.finish(std::move(doc)), path);
}

void write_backdrop_gltf(const std::filesystem::path& path) {
  Mesh quad;
  const vec3 n(0, 0, 1);
  const auto a = quad.vertex({-0.5f, 0.5f, 0}, n, {0, 0});
  const auto b = quad.vertex({0.5f, 0.5f, 0}, n, {1, 0});
  const auto c = quad.vertex({0.5f, -0.5f, 0}, n, {1, 1});
  const auto d = quad.vertex({-0.5f, -0.5f, 0}, n, {0, 1});
  quad.quad(a, b, c, d);
  GltfWriter writer;
  json mat = textured(material("Backdrop", {1, 1, 1, 1}, 0, 1), 0);
  mat["extensions"] = {{"KHR_materials_unlit", json::object()}};
  json doc = {
      {"scene", 0},
      {"scenes", json::array({{{"nodes", json::array({0})}}})},
      {"nodes", json::array({{{"name", "Backdrop"}, {"mesh", 0}}})},
      {"meshes", json::array({{{"name", "Backdrop"},
                               {"primitives", json::array({writer.primitive(quad, 0)})}}})},
      {"materials", json::array({mat})},
      {"extensionsUsed", json::array({"KHR_materials_unlit", "EXT_texture_webp"})},
      {"images", json::array({{{"uri", "../backgrounds/bg_1.webp"}}})},
      {"samplers",
       json::array(
           {{{"magFilter", 9729}, {"minFilter", 9729}, {"wrapS", 33071}, {"wrapT", 33071}}})},
      {"textures", json::array({webp_texture()})},
      {"extensionsRequired", json::array({"EXT_texture_webp"})},
  };
  save(writer.finish(std::move(doc)), path);
}

} // namespace zc::content
