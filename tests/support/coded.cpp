/*
 * Compresses one block fed repeatedly into a single zlib stream, so a huge expanded size needs
 * only one block in memory.
 */
#include "tests/support/coded.hpp"

#include <zlib.h>

#include <stdexcept>

namespace zc::test {

std::string deflated(const std::string& data, int window_bits, int times) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::string out;
  char buffer[65536];
  for (int i = 0; i < times; ++i) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    const int flush = i + 1 == times ? Z_FINISH : Z_NO_FLUSH;
    int done = Z_OK;
    // A full output buffer may mean more is pending, so the loop goes on until one is partly
    // empty; the last turn also waits for Z_STREAM_END.
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      done = deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && done != Z_STREAM_END));
  }
  deflateEnd(&z);
  return out;
}

const std::string& gzip_bomb() {
  // 16 + 15 selects a gzip wrapper with a 32 KiB window, and 64 turns of 1 MiB expand to 64 MiB.
  static const std::string bomb = deflated(std::string(std::size_t{1} << 20, '\0'), 16 + 15, 64);
  return bomb;
}

} // namespace zc::test
