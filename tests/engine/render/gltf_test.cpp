// glTF files that claim more than they hold: every count, offset, length and file they name is
// checked against what exists, and each refusal is a content error naming the file.
#include "engine/assets/scene_builder.hpp"
#include "engine/render/assets.hpp"
#include "tests/support/hostile_files.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/world.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace zc::test {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::json;

// Adding a length to it wraps round: plus 36 gives 24. A bounds check that adds offset and length
// before comparing would therefore let it pass.
constexpr std::uint64_t kNearTwoTo64 = 18446744073709551604ULL; // 2^64 - 12
// Multiplying by an element size wraps: by 12 bytes it gives 12, by 4 bytes it gives 4. A check
// made on the product would see a single element.
constexpr std::uint64_t kTwoTo62AndOne = (std::uint64_t{1} << 62) + 1;

// One row of the table: an edit that spoils a valid triangle, and a part of the error it must lead
// to.
struct GltfCase {
  const char* name;
  // Changes the triangle; may put files beside it (in `dir`).
  std::function<void(Json&, const std::filesystem::path& dir)> edit;
  const char* error; // empty: it loads
};

// GoogleTest finds this by argument lookup and prints the row's name in failure messages instead
// of the struct's raw bytes.
void PrintTo(const GltfCase& c, std::ostream* out) { *out << c.name; }

// A JSON value written as the text of nested_arrays, which dump() could not write.
constexpr const char* kDeep = "@deep@";

// Replaces the marker together with its quotes, so the nested arrays stand as a JSON value and not
// inside a string. Only the first marker is replaced; text without one comes back as dumped.
std::string text_of(const Json& gltf) {
  std::string text = gltf.dump();
  const std::string quoted = std::string("\"") + kDeep + "\"";
  if (const auto at = text.find(quoted); at != std::string::npos) {
    text.replace(at, quoted.size(), nested_arrays(100'000));
  }
  return text;
}

// Indices over the triangle's three vertices, from a second buffer view.
void add_indices(Json& g, std::uint64_t count, std::uint64_t offset) {
  // The new buffer, view and accessor are all referred to by index 1, so the triangle must come
  // with exactly one of each. Three bytes hold three indices, one byte apiece.
  g["buffers"].push_back({{"byteLength", 3}, {"uri", "data:application/octet-stream;base64,AAEC"}});
  g["bufferViews"].push_back({{"buffer", 1}, {"byteLength", 3}});
  g["accessors"].push_back({{"bufferView", 1},
                            {"byteOffset", offset},
                            {"componentType", 5121},
                            {"count", count},
                            {"type", "SCALAR"}});
  g["meshes"][0]["primitives"][0]["indices"] = 1;
}

// Only the name changes; the declared byteLength stays as it was unless the row sets it too.
void external_buffer(Json& g, const std::string& uri) { g["buffers"][0]["uri"] = uri; }

class HostileGltf : public ::testing::TestWithParam<GltfCase> {};

TEST_P(HostileGltf, IsRefusedAsAContentErrorNamingTheFile) {
  const GltfCase& c = GetParam();
  TempDir dir;
  Json gltf = gltf_triangle();
  c.edit(gltf, dir.path());
  write_file(dir / "m.gltf", text_of(gltf));
  World world;
  AssetDatabase db(dir.path(), world.runtime);
  register_render_assets(db);
  const auto began = std::chrono::steady_clock::now();
  const auto fifo = dir / "pipe.bin";
  // Success and refusal both become one string, so the checks below need a single value. The
  // pipe's path is passed for every row, though only one row creates the pipe. An exception other
  // than ContentError is not caught here and fails the test.
  const std::string outcome = unblocked(fifo, [&]() -> std::string {
    try {
      const Asset<Mesh> mesh = db.load<Mesh>("m.gltf");
      return "loaded " + std::to_string(mesh->sub_meshes.size());
    } catch (const ContentError& e) {
      return e.describe();
    }
  });
  // Reading an endless device, waiting on a pipe or walking 2^40 placements would not finish in
  // this time, so a refusal has to come before such work starts.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2)) << outcome;
  // Rows that must load show that the base triangle and the added indices are good, so the other
  // rows fail because of their edit.
  if (*c.error == '\0') {
    EXPECT_EQ(outcome, "loaded 1");
    return;
  }
  EXPECT_THAT(outcome, HasSubstr("mesh 'm.gltf': "));
  EXPECT_THAT(outcome, HasSubstr(c.error));
}

// The last argument names each test after its row, so row names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileGltf,
    ::testing::Values(
        GltfCase{"AsItIs", [](Json&, const auto&) {}, ""},
        GltfCase{"AnAccessorCountOf2To62And1",
                 [](Json& g, const auto&) { g["accessors"][0]["count"] = kTwoTo62AndOne; },
                 "accessor 0 has 4611686018427387905 elements, more than the"},
        GltfCase{"AnAccessorOneElementLongerThanItsView",
                 [](Json& g, const auto&) { g["accessors"][0]["count"] = 4; },
                 "accessor 0 runs past its buffer view"},
        GltfCase{"AnAccessorByteOffsetNear2To64",
                 [](Json& g, const auto&) { g["accessors"][0]["byteOffset"] = kNearTwoTo64; },
                 "accessor 0 runs past its buffer view"},
        GltfCase{"ABufferViewByteOffsetNear2To64",
                 [](Json& g, const auto&) { g["bufferViews"][0]["byteOffset"] = kNearTwoTo64; },
                 "buffer view 0 runs past its buffer"},
        GltfCase{"ABufferViewLongerThanItsBuffer",
                 [](Json& g, const auto&) { g["bufferViews"][0]["byteLength"] = 1ULL << 40; },
                 "buffer view 0 runs past its buffer"},
        GltfCase{"WithIndices", [](Json& g, const auto&) { add_indices(g, 3, 0); }, ""},
        GltfCase{"AnIndexCountOf2To62And1",
                 [](Json& g, const auto&) { add_indices(g, kTwoTo62AndOne, 0); },
                 "index accessor has 4611686018427387905 indices"},
        GltfCase{"AnIndexByteOffsetNear2To64",
                 [](Json& g, const auto&) { add_indices(g, 3, kNearTwoTo64); },
                 "indices run past their buffer view"},
        GltfCase{"ABufferUriOfADot", [](Json& g, const auto&) { external_buffer(g, "."); },
                 "is a folder, not a file"},
        GltfCase{"ABufferThatIsAFifo",
                 [](Json& g, const auto& dir) {
                   // Must be the same name the test body builds, since that is the path it gives
                   // to unblocked.
                   make_fifo(dir / "pipe.bin");
                   external_buffer(g, "pipe.bin");
                 },
                 "is not a regular file"},
        GltfCase{"ABufferThatIsALinkToDevZero",
                 [](Json& g, const auto& dir) {
                   // The link itself sits in the asset folder under an ordinary name, so the
                   // refusal has to come from what it points to.
                   std::filesystem::create_symlink("/dev/zero", dir / "zero.bin");
                   external_buffer(g, "zero.bin");
                 },
                 "is not a regular file"},
        GltfCase{"ABufferOf2GiB",
                 [](Json& g, const auto& dir) {
                   // A sparse file has the full size without the test writing two gigabytes to
                   // disk.
                   make_sparse(dir / "big.bin", std::uintmax_t{2} << 30);
                   external_buffer(g, "big.bin");
                   // The declared length matches the file, so the size limit is what refuses it
                   // and not a mismatch.
                   g["buffers"][0]["byteLength"] = std::uintmax_t{2} << 30;
                 },
                 "larger than 64 MiB"},
        GltfCase{"ABufferThatIsMissing",
                 [](Json& g, const auto&) { external_buffer(g, "absent.bin"); }, "file not found"},
        GltfCase{"ExtrasNested100000Deep",
                 [](Json& g, const auto&) { g["nodes"][0]["extras"] = kDeep; },
                 "invalid JSON: nested deeper than 200 levels"},
        GltfCase{"100000NodesSharingOneMesh",
                 [](Json& g, const auto&) {
                   // Starts at 1 because the triangle already has node 0. Each turn adds an
                   // object, its mesh number and a scene entry, so the JSON value limit is passed
                   // long before the nodes are walked.
                   for (int i = 1; i < 100'000; ++i) {
                     g["nodes"].push_back({{"mesh", 0}});
                     g["scenes"][0]["nodes"].push_back(i);
                   }
                 },
                 "invalid JSON: more than 65536 values"},
        GltfCase{"5000NodesSharingOneMesh",
                 [](Json& g, const auto&) {
                   // About 15,000 added values stay below the JSON limit of 65536, so this row
                   // gets as far as the limit of 4096 placements.
                   for (int i = 1; i < 5000; ++i) {
                     g["nodes"].push_back({{"mesh", 0}});
                     g["scenes"][0]["nodes"].push_back(i);
                   }
                 },
                 "more than 4096 node placements and primitives"},
        GltfCase{"ExtrasOf100000Numbers",
                 [](Json& g, const auto&) { g["asset"]["extras"] = std::vector<int>(100'000); },
                 "invalid JSON: more than 65536 values"},
        GltfCase{"NodesReachedThroughManyParents",
                 [](Json& g, const auto&) {
                   // Each node has the next one twice as its child: 2^40 placements of the last.
                   g["nodes"] = Json::array();
                   for (int i = 0; i < 40; ++i)
                     g["nodes"].push_back({{"children", {i + 1, i + 1}}});
                   // Node 40 is the child of node 39 and holds the mesh. The graph has no cycle,
                   // so looking for cycles alone would not stop the doubling.
                   g["nodes"].push_back({{"mesh", 0}});
                 },
                 "more than 4096 node placements and primitives"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The JSON chunk of a binary glTF: the GLB container around `json`, its length field as given.
std::string glb(const std::string& json, std::uint32_t json_length) {
  // Padded to a multiple of four bytes with spaces, which JSON ignores at the end of a text.
  std::string padded = json;
  while (padded.size() % 4) padded += ' ';
  // Writes the lowest byte first; each cast keeps only the low eight bits of the shifted value.
  const auto le32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  // 20 is the 12-byte file header plus the 8-byte chunk header. A 10-byte text is padded to 12,
  // which makes a total of 32.
  const auto total = static_cast<std::uint32_t>(20 + padded.size());
  // A json_length of 0 stands for the true padded length. Any other value is written as it is,
  // while the total stays correct.
  return "glTF" + le32(2) + le32(total) + le32(json_length ? json_length : padded.size()) + "JSON" +
         padded;
}

TEST(HostileGlb, ItsJsonChunkIsBoundedAndCheckedAsAGltfFileIs) {
  Json deep = gltf_triangle();
  deep["nodes"][0]["extras"] = kDeep;
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  // 0xFFFFFFF0 plus the 20 header bytes wraps to 4 in 32 bits, so the bounds check must not add
  // them in that width.
  const Case cases[] = {
      {"a JSON chunk claiming 4 GiB", glb(gltf_triangle().dump(), 0xFFFFFFF0U),
       "a glTF binary whose JSON runs past its end"},
      {"extras nested 100,000 deep", glb(text_of(deep), 0), "nested deeper than 200 levels"},
      {"no glTF at all", "glTF", "not a glTF binary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "m.glb", c.bytes);
    // Calls the loader directly, so a refusal arrives as a Result and not as the ContentError the
    // asset database throws.
    const Result<std::shared_ptr<Mesh>> mesh = load_gltf(dir / "m.glb");
    ASSERT_FALSE(mesh);
    EXPECT_THAT(mesh.error(), HasSubstr(c.error));
  }
  TempDir dir;
  // The same container with its true length loads, so the refusals above do not come from how
  // glb() builds it.
  write_file(dir / "m.glb", glb(gltf_triangle().dump(), 0));
  const Result<std::shared_ptr<Mesh>> mesh = load_gltf(dir / "m.glb");
  ASSERT_TRUE(mesh) << mesh.error();
  EXPECT_EQ((*mesh)->sub_meshes.size(), 1u);
}

} // namespace
} // namespace zc::test
