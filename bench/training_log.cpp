// Opening the training log over 10,000 stored sessions, against the 16.7 ms of a frame at 60 Hz:
// the card reads only the last 14 days through the index on the start and builds its bars in one
// pass. Two stores: sessions spread over two years (about 14 a day, so the log shows some 200),
// and all 10,000 inside the fortnight (the log then shows every one). The first opening makes
// the bars; later ones reuse them. Each opening is timed with the frame that lays it out.
#include "app/training/training_log.hpp"
#include "app/register.hpp"
#include "app/training/session_store.hpp"
#include "bench/measure.hpp"
#include "engine/app/services.hpp"
#include "engine/assets/asset_database.hpp"
#include "engine/assets/scene_builder.hpp"
#include "engine/core/runtime.hpp"
#include "engine/storage/sqlite.hpp"
#include "engine/ui/ui_system.hpp"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zc;

constexpr int kSessions = 10000;
constexpr double kFrameAt60Hz = 1e9 / 60;
constexpr std::int64_t kDayMs = 86400000;

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// `kSessions` sessions ending now, `span_days` back, in one transaction.
bool fill(const std::filesystem::path& file, int span_days) {
  { const app::SessionStore made(file); } // the current schema
  auto opened = sqlite::open(file, {.flags = SQLITE_OPEN_READWRITE});
  if (opened.failure) return false;
  const sqlite::Database& db = opened.db;
  const std::int64_t now = now_ms();
  const std::int64_t step = span_days * kDayMs / kSessions;
  return static_cast<bool>(sqlite::write_transaction(db, [&] {
    sqlite::Statement q(db, "INSERT INTO sessions (start_ms, end_ms, clicks, sound, dog) "
                            "VALUES (?1, ?2, ?3, '1', NULL)");
    for (int i = 0; i < kSessions && q; ++i) {
      const std::int64_t start = now - static_cast<std::int64_t>(i + 1) * step;
      sqlite3_bind_int64(q.get(), 1, start);
      sqlite3_bind_int64(q.get(), 2, start + 90000);
      sqlite3_bind_int(q.get(), 3, 5 + i % 40);
      if (sqlite3_step(q.get()) != SQLITE_DONE) return false;
      sqlite3_reset(q.get());
    }
    return static_cast<bool>(q);
  }));
}

double ns_since(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
}

int measure(const char* name, int span_days, const bench::Settings& settings) {
  bench::TempFolder data;
  if (!fill(data.path / "sessions.db", span_days)) {
    std::fprintf(stderr, "cannot fill the sessions file\n");
    return 1;
  }
  Runtime runtime;
  runtime.time().set_fixed_delta(1.0 / 60);
  ServiceOptions options;
  options.content_dir = ZC_CONTENT_DIR;
  options.generated_dir = ZC_GENERATED_CONTENT_DIR;
  options.data_dir = data.path;
  options.env = [](const char*) { return std::optional<std::string>(); };
  auto services = build_services(runtime, std::move(options));
  if (!services) {
    std::fprintf(stderr, "%s\n", services.error().c_str());
    return 1;
  }
  auto roots = build_objects(Json::parse(R"([{"name": "Canvas", "components": [
      {"type": "Canvas", "matchWidthOrHeight": 0.5}, {"type": "RectTransform"}],
      "children": [{"template": "templates/training/session_prefab.json"}]}])"),
                             *services->assets, "bench.json");
  auto scene = std::make_unique<Scene>("bench.json");
  for (auto& root : roots) scene->add_root(std::move(root));
  runtime.replace_active_scene(std::move(scene));
  runtime.run_frame(0);
  app::TrainingLog* log = app::TrainingLog::Instance.get();
  if (!log) {
    std::fprintf(stderr, "no training log\n");
    return 1;
  }
  const double empty_frame = bench::ns_per_call(settings, [&] { runtime.run_frame(0); });

  std::vector<double> opens;
  double first = 0;
  const int rounds = settings.batches * 3;
  for (int r = 0; r <= rounds; ++r) {
    const auto begin = std::chrono::steady_clock::now();
    log->ShowCard();
    runtime.run_frame(0);
    (r == 0 ? first : opens.emplace_back()) = ns_since(begin);
    log->HideCard();
    runtime.run_frame(0);
  }
  std::sort(opens.begin(), opens.end());
  const double median = opens[opens.size() / 2];
  std::printf("%s: %d stored sessions, %zu in the log's 14 days\n", name, kSessions,
              log->shown().bars.size());
  bench::report("  first opening (makes the bars) + its frame", first, empty_frame, "open");
  bench::report("  later opening + its frame, median", median, empty_frame, "open");
  std::printf("  first / one frame at 60 Hz (%.1f ms): x%.3f; later: x%.3f\n", kFrameAt60Hz / 1e6,
              first / kFrameAt60Hz, median / kFrameAt60Hz);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  const auto settings = bench::settings_from_args(argc, argv);
  register_engine_components();
  app::register_components();
  if (int failed = measure("two years of sessions", 730, settings)) return failed;
  return measure("all in the fortnight", 13, settings);
}
