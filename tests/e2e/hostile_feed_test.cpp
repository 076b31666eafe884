// The real binary against more-games servers that attack it (tests/support/hostile_feed.hpp): its
// peak memory stays within 100 MB of a run against a plain feed.
#include "tests/support/child_process.hpp"
#include "tests/support/hostile_feed.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace zc::test {
namespace {

TEST(HostileFeeds, TakeAtMostAHundredMegabytesMoreThanAPlainFeed) {
#ifdef ZC_ADDRESS_SANITIZER
  GTEST_SKIP() << "a measurement of the release binary: ASan keeps freed memory in quarantine";
#endif
  // A client hanging up mid-body makes the server's next write raise SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  struct Run {
    const HostileFeedCase* feed = nullptr;
    std::unique_ptr<HostileFeedServer> server;
    TempDir dir;
    Measured child;
    Usage usage;
  };
  std::vector<Run> runs(std::size(kHostileFeeds));
  for (std::size_t i = 0; i < runs.size(); ++i) {
    runs[i].feed = &kHostileFeeds[i];
    runs[i].server = std::make_unique<HostileFeedServer>(runs[i].feed->feed);
    write_file(runs[i].dir / "settings.json",
               R"({"crossPromotionFeedUrl": ")" + runs[i].server->base() + "\"}");
  }
  // All at once, each on the real clock past its first fill (6 s) with the icons in. Started
  // before any server is busy: a child's peak counts the pages it shared with this process.
  for (Run& run : runs) {
    run.child = start_measured({ZC_BINARY, "--headless", "--seconds", "7.5", "--data-dir",
                                (run.dir / "data").string(), "--settings",
                                (run.dir / "settings.json").string(), "--log",
                                (run.dir / "run.log").string()});
  }
  for (Run& run : runs) run.usage = usage_of(run.child);

  const long plain = runs.front().usage.max_rss_kb;
  for (const Run& run : runs) {
    SCOPED_TRACE(run.feed->name);
    EXPECT_EQ(run.usage.status, 0) << read_file(run.dir / "run.log");
    EXPECT_LT(run.usage.max_rss_kb, plain + 100L * 1024)
        << "plain " << plain << " kB, this " << run.usage.max_rss_kb << " kB";
    RecordProperty(std::string(run.feed->name) + "_max_rss_kb",
                   std::to_string(run.usage.max_rss_kb));
  }
  // The plain run did fill its strip: the measure is of a feed that arrived.
  EXPECT_EQ(read_file(runs.front().dir / "run.log").find("[warning] DATA NULL"), std::string::npos);
}

} // namespace
} // namespace zc::test
