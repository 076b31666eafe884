#pragma once
// The clicker and the backdrop quad as glTF 2.0 with embedded buffers.
#include <filesystem>

namespace zc::content {

// Primitive 0: button (material 0), primitive 1: body (material 1, the skin), primitive 2: metal
// bezel and key ring (material 2). About 1 unit tall, centred at the origin, facing +Z.
void write_clicker_gltf(const std::filesystem::path& path);
// A 1 x 1 quad in the XY plane facing +Z, UV (0, 0) at the top left.
void write_backdrop_gltf(const std::filesystem::path& path);

} // namespace zc::content
