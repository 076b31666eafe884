// The feedback mail costs the main thread one SendFeedback: the event, composing the body and the
// mail, and handing it to the mail worker. Each call is timed on its own, against one frame at
// 300 fps, for a short message and for the longest the field takes; between calls the worker is
// left to finish (off the clock), so every call finds an idle worker as a user's tap would. The
// first send of a run also starts the account's worker thread, so it is shown apart. The server
// is a loopback port nobody listens on: the worker's attempt fails at once and sends nothing.
#include "app/feedback/rate_us.hpp"
#include "app/register.hpp"
#include "bench/measure.hpp"
#include "engine/app/services.hpp"
#include "engine/assets/asset_database.hpp"
#include "engine/core/component_registry.hpp"
#include "engine/net/mail_service.hpp"
#include "tests/support/ports.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zc;
using Clock = std::chrono::steady_clock;

constexpr double kFrameAt300FpsNs = 1e9 / 300;

void line(const char* what, double ns) {
  std::printf("%-52s %10.1f ns/send    x%.5f of one frame at 300 fps (%.0f ns)\n", what, ns,
              ns / kFrameAt300FpsNs, kFrameAt300FpsNs);
}

} // namespace

int main(int argc, char** argv) {
  int samples = 400;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) samples = 5;
  }
  bench::TempFolder folder;
  const auto settings = folder.path / "settings.json";
  std::ofstream(settings) << R"({"mail": {"host": "127.0.0.1", "port": )"
                          << test::closed_loopback_port()
                          << R"(, "username": "clicker", "password": "Pw-bench",
      "from": "clicker@zorbel.example", "feedbackTo": "feedback@zorbel.example"}})";

  register_engine_components();
  app::register_components();
  Runtime runtime;
  runtime.time().set_fixed_delta(1.0 / 300);
  ServiceOptions options;
  options.content_dir = ZC_CONTENT_DIR;
  options.data_dir = folder.path / "data";
  options.settings_file = settings;
  options.env = [](const char*) { return std::optional<std::string>(); };
  auto services = build_services(runtime, std::move(options));
  if (!services) {
    std::fprintf(stderr, "%s\n", services.error().c_str());
    return 1;
  }
  MailService& mail = services->mail;

  // Woken once wired up, as a scene's objects are: the field then gets its limit.
  SceneObject& rating = runtime.create_object("Rating");
  rating.set_active(false);
  auto& field = rating.create_child("Message").add_component<InputField>();
  field.multi_line = true;
  auto& rate = rating.add_component<app::RateUs>();
  rate.userMessage = &field;
  rating.set_active(true);
  runtime.run_frame(0);

  auto send = [&](const std::string& message) {
    field.set_text(message);
    const auto begin = Clock::now();
    rate.SendFeedback();
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
    while (mail.in_flight() > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    runtime.run_frame(0);
    return ns;
  };

  // The field keeps the first 5,000 characters.
  std::string longest;
  for (int i = 0; i < 130; ++i) longest += "Zu leise für große Hunde, bitte lauter! ";
  const std::string short_message = "The click is too quiet for big dogs.";
  const double first = send(short_message);
  std::vector<double> short_sends;
  std::vector<double> long_sends;
  for (int i = 0; i < samples; ++i) {
    short_sends.push_back(send(short_message));
    long_sends.push_back(send(longest));
  }
  std::printf("SendFeedback: event, body, compose and hand-over on the main thread\n");
  line("first send of the run (starts the mail worker)", first);
  if (field.text().size() <= 5000) {
    std::fprintf(stderr, "the longest message was not the field's whole limit\n");
    return 1;
  }
  const std::string shorter = std::to_string(short_message.size()) + "-character message";
  line((shorter + ", median").c_str(), bench::percentile(short_sends, 0.5));
  line((shorter + ", p99").c_str(), bench::percentile(short_sends, 0.99));
  line("5,000-character message, median", bench::percentile(long_sends, 0.5));
  line("5,000-character message, p99", bench::percentile(long_sends, 0.99));
  return 0;
}
