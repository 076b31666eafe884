#pragma once
// Threads for work that must not hold up a frame (reading a large download, say): run() queues a
// function and returns a job at once; a routine waits for the job and takes the result on the main
// thread. The work shares nothing with the main thread: it owns its inputs and hands back its
// result.
//
//   Job<Parsed> job = require<Workers>().run([text = std::move(text)] { return parse(text); });
//   co_await finished(job);        // stopping the routine drops the job
//   std::optional<Parsed> parsed = job.take();
#include "engine/core/routine.hpp"
#include "engine/core/runtime.hpp"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace zc {

namespace detail {

struct JobState {
  JobState() = default;
  JobState(const JobState&) = delete;
  JobState& operator=(const JobState&) = delete;
  virtual ~JobState() = default;
  // On a worker; leaves the result, or none when the work threw.
  virtual void run() = 0;

  std::atomic<bool> cancelled{false};
  // Set once the result is written, or the job will never run.
  std::atomic<bool> done{false};
};

template <class T> struct JobResult : JobState { std::optional<T> result; };

template <class T, class Fn> struct JobWork final : JobResult<T> {
  explicit JobWork(Fn work_to_do) : work(std::move(work_to_do)) {}
  void run() override {
    try {
      this->result.emplace(std::invoke(*work));
    } catch (...) {
      this->result.reset();
    }
    work.reset(); // its captures go here, on the worker
  }

  std::optional<Fn> work;
};

struct WorkQueue;

} // namespace detail

template <class T> class Job {
public:
  // Done, without a result. Also what a moved-from job becomes.
  Job() = default;
  // A job still queued is skipped; one running finishes on its worker and its result is dropped.
  ~Job() { cancel(); }
  Job(Job&& other) noexcept = default;
  Job& operator=(Job&& other) noexcept {
    if (this != &other) {
      cancel();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  bool done() const { return !state_ || state_->done.load(std::memory_order_acquire); }
  // Once done: the result; none when the work threw, never ran (the workers stopped first) or was
  // taken already.
  std::optional<T> take() {
    if (!done() || !state_) return std::nullopt;
    return std::exchange(state_->result, std::nullopt);
  }

private:
  friend class Workers;
  explicit Job(std::shared_ptr<detail::JobResult<T>> state) : state_(std::move(state)) {}
  void cancel() {
    if (state_) state_->cancelled.store(true);
  }

  std::shared_ptr<detail::JobResult<T>> state_;
};

class Workers : public RuntimeService {
public:
  // The threads start with the first run().
  explicit Workers(int threads = 1);
  // Waits for the jobs being run; queued ones end without a result.
  ~Workers() override;
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Main thread only. `work` runs on a worker, in the order jobs were queued.
  template <class Fn, class T = std::invoke_result_t<Fn&>> [[nodiscard]] Job<T> run(Fn work) {
    auto state = std::make_shared<detail::JobWork<T, Fn>>(std::move(work));
    push(state);
    return Job<T>(std::move(state));
  }

  // What the destructor does before it waits for the jobs being run.
  void stop_threads() override;
  bool threads_stopped() const override;

private:
  void push(std::shared_ptr<detail::JobState> job);

  int thread_count_;
  std::shared_ptr<detail::WorkQueue> queue_;
  std::vector<std::thread> threads_;
};

// Goes on once the job has an outcome.
template <class T> detail::RoutineAwait finished(const Job<T>& job) {
  return wait_until([&job] { return job.done(); });
}

} // namespace zc
