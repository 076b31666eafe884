#include "tests/support/hostile_files.hpp"

#include "tests/support/temp_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace zc::test {
namespace {

std::string be16(std::uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }

std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

std::string base64(const std::string& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const auto at = [&](std::size_t k) -> std::uint32_t {
      return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0;
    };
    const std::uint32_t n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += digits[(n >> 18) & 63];
    out += digits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
  return out;
}

} // namespace

std::string png_claiming(std::uint32_t width, std::uint32_t height) {
  // Checksums are left zero: the header is read before any decoder would look at them.
  return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(width) + be32(height) +
         std::string("\x08\x06\0\0\0", 5) + be32(0) + be32(0) + "IEND" + be32(0);
}

std::string jpeg_claiming(std::uint16_t width, std::uint16_t height, std::size_t bytes) {
  std::string out("\xFF\xD8", 2);
  out += std::string("\xFF\xE0", 2) + be16(16) + std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14);
  out += std::string("\xFF\xDB", 2) + be16(67) + std::string(1, '\0') + std::string(64, '\1');
  out += std::string("\xFF\xC0", 2) + be16(11) + std::string(1, '\x08') + be16(height) +
         be16(width) + std::string("\x01\x01\x11\x00", 4);
  // A DC and an AC table of one code each.
  for (const char kind : {'\x00', '\x10'}) {
    out += std::string("\xFF\xC4", 2) + be16(20) + std::string(1, kind) + std::string("\x01", 1) +
           std::string(15, '\0') + std::string(1, '\0');
  }
  out += std::string("\xFF\xDA", 2) + be16(8) + std::string("\x01\x01\x00\x00\x3F\x00", 6);
  while (out.size() + 2 < bytes) out += static_cast<char>(0x5A ^ (out.size() & 0x3F));
  return out + std::string("\xFF\xD9", 2);
}

nlohmann::json gltf_triangle() {
  std::string buffer;
  for (const float v : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) {
    char b[4];
    std::memcpy(b, &v, 4);
    buffer.append(b, 4);
  }
  return {
      {"asset", {{"version", "2.0"}}},
      {"scenes", {{{"nodes", {0}}}}},
      {"nodes", {{{"mesh", 0}}}},
      {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}}}}}}}}},
      {"buffers",
       {{{"byteLength", 36}, {"uri", "data:application/octet-stream;base64," + base64(buffer)}}}},
      {"bufferViews", {{{"buffer", 0}, {"byteLength", 36}}}},
      {"accessors", {{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}}}},
  };
}

std::string nested_arrays(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']');
}

void make_fifo(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path.string());
}

void release_fifo(const std::filesystem::path& fifo) {
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer >= 0) ::close(writer);
}

void make_sparse(const std::filesystem::path& path, std::uintmax_t size, const std::string& head) {
  write_file(path, head);
  std::filesystem::resize_file(path, size);
}

} // namespace zc::test
