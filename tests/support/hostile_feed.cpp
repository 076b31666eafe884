#include "tests/support/hostile_feed.hpp"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace zc::test {

namespace {

// `data` given `times` over, deflated (window bits as deflateInit2 takes them), without ever
// holding it whole.
std::string compressed(const std::string& data, int window_bits, int times = 1) {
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

void put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  const std::string typed = type + data;
  out += typed;
  put32(out, static_cast<std::uint32_t>(
                 crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
}

// {"icon", "link", "name"} entries, icon i under the server's icons/.
std::string items(const std::string& base, int count, const std::string& name) {
  std::string out = R"({"Items": [)";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    if (i) out += ",";
    out += R"({"icon": ")" + base + "icons/" + n + R"(.png", "link": "https://store.example/)" + n +
           R"(", "name": ")" + (name.empty() ? "App " + n : name) + R"("})";
  }
  return out + "]}";
}

} // namespace

std::string grey_png(int side) {
  std::string ihdr;
  put32(ihdr, static_cast<std::uint32_t>(side));
  put32(ihdr, static_cast<std::uint32_t>(side));
  ihdr += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, no filter, no interlace
  std::string rows;
  for (int y = 0; y < side; ++y) {
    rows += '\0'; // filter: none
    for (int x = 0; x < side; ++x) rows += std::string("\x80\x80\x80\xff", 4);
  }
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", compressed(rows, 15));
  chunk(png, "IEND", "");
  return png;
}

std::string HostileFeedServer::long_name() {
  std::string name;
  for (int i = 0; i < 40000; ++i) name += "\xc3\x84";
  return name;
}

HostileFeedServer::HostileFeedServer(HostileFeed feed)
    : icon_(grey_png(64)), bomb_(feed == HostileFeed::gzip_bomb_icons) {
  const std::string at = base();
  switch (feed) {
  case HostileFeed::plain:
    document_ = items(at, 5, "");
    break;
  case HostileFeed::open_brackets:
    document_ = std::string(8'000'000, '[');
    break;
  case HostileFeed::deep_nesting:
    document_ = R"({"Items": )" + std::string(1'500'000, '[') + std::string(1'500'000, ']') + "}";
    break;
  case HostileFeed::long_names:
    document_ = items(at, 100, long_name());
    break;
  case HostileFeed::gzip_bomb_icons:
    document_ = items(at, 100, "");
    // 64 MiB of zeros in 64 KB.
    icon_ = compressed(std::string(std::size_t{1} << 20, '\0'), 16 + 15, 64);
    break;
  }
  server_.routes().Get(R"(/promo/(.*))",
                       [this](const httplib::Request& req, httplib::Response& res) {
                         if (std::string(req.matches[1]).starts_with("icons/")) {
                           ++icon_requests_;
                           res.set_content(icon_, "image/png");
                           if (bomb_) res.set_header("Content-Encoding", "gzip");
                         } else {
                           res.set_content(document_, "application/json");
                         }
                       });
}

} // namespace zc::test
