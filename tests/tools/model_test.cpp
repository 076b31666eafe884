// The clicker and backdrop models read back with tinygltf.
#include "tests/tools/content.hpp"

#include <gtest/gtest.h>

#include <cstring>

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_INCLUDE_STB_IMAGE_WRITE
#include <tiny_gltf.h>

#include <glm/glm.hpp>

namespace zc::test {
namespace {

tinygltf::Model load(const std::string& name) {
  tinygltf::TinyGLTF loader;
  // The app never decodes a model's own picture (it sets its texture itself); it only has to be
  // there, and be the WebP the document says.
  loader.SetImageLoader(
      [](tinygltf::Image*, const int, std::string* error, std::string*, int, int,
         const unsigned char* bytes, int size, void*) {
        const bool webp = size > 12 && std::memcmp(bytes, "RIFF", 4) == 0 &&
                          std::memcmp(bytes + 8, "WEBP", 4) == 0;
        if (!webp) *error += "the model's picture is not a WebP";
        return webp;
      },
      nullptr);
  tinygltf::Model model;
  std::string error, warning;
  const bool ok =
      loader.LoadASCIIFromFile(&model, &error, &warning, (kGenerated / "models" / name).string());
  EXPECT_TRUE(ok) << error;
  EXPECT_EQ(warning, "");
  return model;
}

template <class T> std::vector<T> read(const tinygltf::Model& m, int accessor_index) {
  const auto& a = m.accessors[static_cast<std::size_t>(accessor_index)];
  const auto& view = m.bufferViews[static_cast<std::size_t>(a.bufferView)];
  const auto* data =
      m.buffers[static_cast<std::size_t>(view.buffer)].data.data() + view.byteOffset + a.byteOffset;
  std::vector<T> out(a.count);
  std::memcpy(out.data(), data, a.count * sizeof(T));
  return out;
}

struct Part {
  std::vector<glm::vec3> positions, normals;
  std::vector<glm::vec2> uvs;
  std::vector<std::uint16_t> indices;
  int material = -1;
};

std::vector<Part> parts(const tinygltf::Model& m) {
  std::vector<Part> out;
  for (const auto& p : m.meshes.at(0).primitives) {
    EXPECT_EQ(m.accessors[static_cast<std::size_t>(p.indices)].componentType,
              TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
    out.push_back({read<glm::vec3>(m, p.attributes.at("POSITION")),
                   read<glm::vec3>(m, p.attributes.at("NORMAL")),
                   read<glm::vec2>(m, p.attributes.at("TEXCOORD_0")),
                   read<std::uint16_t>(m, p.indices), p.material});
  }
  return out;
}

// Unit normals, UVs in 0..1, and every triangle wound counter-clockwise seen from the side its
// normals face.
void expect_well_formed(const Part& part, int index) {
  SCOPED_TRACE("primitive " + std::to_string(index));
  ASSERT_EQ(part.positions.size(), part.normals.size());
  ASSERT_EQ(part.positions.size(), part.uvs.size());
  for (std::size_t i = 0; i < part.positions.size(); ++i) {
    ASSERT_NEAR(glm::length(part.normals[i]), 1.0f, 1e-4f);
    ASSERT_TRUE(part.uvs[i].x >= 0 && part.uvs[i].x <= 1 && part.uvs[i].y >= 0 &&
                part.uvs[i].y <= 1)
        << part.uvs[i].x << ", " << part.uvs[i].y;
  }
  ASSERT_EQ(part.indices.size() % 3, 0u);
  for (std::size_t t = 0; t < part.indices.size(); t += 3) {
    const auto a = part.indices[t], b = part.indices[t + 1], c = part.indices[t + 2];
    ASSERT_LT(std::max({a, b, c}), part.positions.size());
    const glm::vec3 face =
        glm::cross(part.positions[b] - part.positions[a], part.positions[c] - part.positions[a]);
    ASSERT_GT(glm::dot(face, part.normals[a] + part.normals[b] + part.normals[c]), 0)
        << "triangle " << t / 3;
  }
}

TEST(Models, ClickerHasButtonAndSkinPartsAndSensibleGeometry) {
  const auto model = load("clicker.gltf");
  const auto ps = parts(model);
  ASSERT_GE(ps.size(), 2u);
  EXPECT_EQ(ps[1].material, 1) << "the body carries the skin, material 1";
  EXPECT_NE(ps[0].material, ps[1].material);
  std::size_t triangles = 0;
  glm::vec3 lo(1e9f), hi(-1e9f);
  for (std::size_t i = 0; i < ps.size(); ++i) {
    expect_well_formed(ps[i], static_cast<int>(i));
    triangles += ps[i].indices.size() / 3;
    for (const auto& p : ps[i].positions) lo = glm::min(lo, p), hi = glm::max(hi, p);
  }
  EXPECT_GE(triangles, 2000u);
  EXPECT_LE(triangles, 10000u);
  const glm::vec3 size = hi - lo, centre = (hi + lo) * 0.5f;
  EXPECT_LT(glm::length(centre), 1e-3f);
  EXPECT_NEAR(size.y, 1.0f, 0.1f);
  EXPECT_LT(size.x, size.y);
  EXPECT_LT(size.z, size.x) << "a flat clicker facing +Z";
  // The button stands proud of the body's front.
  float body_front = -1e9f, button_front = -1e9f;
  for (const auto& p : ps[1].positions) body_front = std::max(body_front, p.z);
  for (const auto& p : ps[0].positions) button_front = std::max(button_front, p.z);
  EXPECT_GT(button_front, body_front + 0.02f);
  // The body's UVs use most of the texture.
  glm::vec2 uv_lo(1), uv_hi(0);
  for (const auto& uv : ps[1].uvs) uv_lo = glm::min(uv_lo, uv), uv_hi = glm::max(uv_hi, uv);
  EXPECT_GT(uv_hi.x - uv_lo.x, 0.6f);
  EXPECT_GT(uv_hi.y - uv_lo.y, 0.9f);
}

TEST(Models, BackdropIsAUnitQuadFacingTheCamera) {
  const auto model = load("backdrop.gltf");
  const auto ps = parts(model);
  ASSERT_EQ(ps.size(), 1u);
  expect_well_formed(ps[0], 0);
  EXPECT_EQ(ps[0].indices.size(), 6u);
  for (const auto& n : ps[0].normals) EXPECT_EQ(n, glm::vec3(0, 0, 1));
}

} // namespace
} // namespace zc::test
