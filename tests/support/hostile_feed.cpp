#include "tests/support/hostile_feed.hpp"

#include "tests/support/coded.hpp"

#include <zlib.h>

#include <cstdint>
#include <memory>

namespace zc::test {

namespace {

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
    out.append(R"({"icon": ")").append(base).append("icons/").append(n);
    out.append(R"(.png", "link": "https://store.example/)").append(n);
    out.append(R"(", "name": ")").append(name.empty() ? "App " + n : name).append(R"("})");
  }
  return out + "]}";
}

// Every icon answered at once, as a CDN would: httplib's default pool is smaller than the
// requests a client may make.
std::unique_ptr<httplib::Server> wide_server() {
  auto server = std::make_unique<httplib::Server>();
  server->new_task_queue = [] { return new httplib::ThreadPool(104); };
  return server;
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
  chunk(png, "IDAT", deflated(rows, 15));
  chunk(png, "IEND", "");
  return png;
}

std::string HostileFeedServer::long_name() {
  std::string name;
  for (int i = 0; i < 40000; ++i) name += "\xc3\x84";
  return name;
}

HostileFeedServer::HostileFeedServer(HostileFeed feed)
    : icon_(grey_png(64)), bomb_(feed == HostileFeed::gzip_bomb_icons), server_(wide_server()) {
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
    icon_ = gzip_bomb();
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
