#include "tests/support/local_services.hpp"

#include "tests/support/child_process.hpp"
#include "tests/support/temp_dir.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zc::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartTimeout = 20s;

} // namespace

LocalServices::LocalServices(const std::filesystem::path& dir, std::vector<std::string> options)
    : dir_(dir) {
  std::filesystem::create_directories(dir_);
  const auto state_file = dir_ / "state.json";
  const std::string out = (dir_ / "serve-output.txt").string();
  // -I: the environment's PYTHON* settings could point at another interpreter's modules.
  const std::string serve = std::string(ZC_SOURCE_DIR) + "/tools/local_services/serve.py";
  const std::string icons = std::string(ZC_GENERATED_CONTENT_DIR) + "/promo";
  std::vector<std::string> args = {"/usr/bin/python3", "-I",      serve, "--dir",
                                   dir_.string(),      "--icons", icons, "--quiet"};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start /usr/bin/python3");
  pid_ = pid;

  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (!std::filesystem::exists(state_file)) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("the local services exited while starting:\n" + read_file(out));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("the local services did not start in time:\n" + read_file(out));
    }
    std::this_thread::sleep_for(20ms);
  }
  state_ = nlohmann::json::parse(read_file(state_file));
}

LocalServices::~LocalServices() {
  if (pid_ < 0) return;
  stop_child(pid_);
}

std::vector<nlohmann::json> LocalServices::requests(const std::string& service) const {
  std::vector<nlohmann::json> out;
  std::ifstream in(state_["log"].get<std::string>());
  for (std::string line; std::getline(in, line);) {
    // A line being written has no end yet; the next look sees it whole.
    if (line.empty() || !nlohmann::json::accept(line)) continue;
    nlohmann::json record = nlohmann::json::parse(line);
    if (record["service"] == service) out.push_back(std::move(record));
  }
  return out;
}

std::vector<nlohmann::json>
LocalServices::wait_for(const std::string& service,
                        const std::function<bool(const std::vector<nlohmann::json>&)>& done,
                        std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    auto records = requests(service);
    if (done(records) || std::chrono::steady_clock::now() > deadline) return records;
    std::this_thread::sleep_for(20ms);
  }
}

} // namespace zc::test
