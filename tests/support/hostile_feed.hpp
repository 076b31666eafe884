#pragma once
// More-games feed servers on loopback that attack the app the ways an outside probe did: a
// document of 8 MB of "[", one nested 1.5 million deep, 100 names of 80 KB each, and 100 icons
// that are gzip bombs; and a plain feed of five apps to measure them against. For tests of the
// feed component and of the real binary alike.
#include "tests/support/http_server.hpp"

#include <atomic>
#include <cstddef>
#include <ostream>
#include <string>

namespace zc::test {

enum class HostileFeed { plain, open_brackets, deep_nesting, long_names, gzip_bomb_icons };

struct HostileFeedCase {
  const char* name;
  HostileFeed feed;
  std::size_t entries; // in the document
};

inline void PrintTo(const HostileFeedCase& c, std::ostream* out) { *out << c.name; }

inline constexpr HostileFeedCase kHostileFeeds[] = {
    {"Plain", HostileFeed::plain, 5},
    {"EightMegabytesOfOpenBrackets", HostileFeed::open_brackets, 0},
    {"NestedOnePointFiveMillionDeep", HostileFeed::deep_nesting, 0},
    {"AHundredNamesOf80Kilobytes", HostileFeed::long_names, 100},
    {"AHundredIconsThatAreGzipBombs", HostileFeed::gzip_bomb_icons, 100},
};

class HostileFeedServer {
public:
  // The long names: "Ä" (two bytes) 40,000 times.
  static std::string long_name();

  explicit HostileFeedServer(HostileFeed feed);

  // The feed base address, as crossPromotionFeedUrl.
  std::string base() const { return server_.url("/promo/"); }
  std::size_t icon_requests() const { return icon_requests_.load(); }

private:
  std::string document_;
  std::string icon_;
  bool bomb_;
  std::atomic<std::size_t> icon_requests_{0};
  TestServer server_;
};

// A PNG of `side` x `side` opaque grey pixels.
std::string grey_png(int side);

} // namespace zc::test
