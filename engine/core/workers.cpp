#include "engine/core/workers.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace zc {

namespace detail {

struct WorkQueue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::shared_ptr<JobState>> waiting;
  bool stopping = false;
  std::atomic<int> running{0}; // threads that have not returned
};

} // namespace detail

namespace {

void work(const std::shared_ptr<detail::WorkQueue>& queue) {
  for (;;) {
    std::shared_ptr<detail::JobState> job;
    {
      std::unique_lock lock(queue->mutex);
      queue->wake.wait(lock, [&] { return queue->stopping || !queue->waiting.empty(); });
      if (queue->waiting.empty()) return;
      job = std::move(queue->waiting.front());
      queue->waiting.pop_front();
    }
    if (!job->cancelled.load()) job->run();
    job->done.store(true, std::memory_order_release);
  }
}

} // namespace

Workers::Workers(int threads)
    : thread_count_(std::max(1, threads)), queue_(std::make_shared<detail::WorkQueue>()) {}

Workers::~Workers() {
  stop_threads();
  for (auto& thread : threads_) thread.join();
}

void Workers::stop_threads() {
  {
    std::lock_guard lock(queue_->mutex);
    for (const auto& job : queue_->waiting) job->done.store(true, std::memory_order_release);
    queue_->waiting.clear();
    queue_->stopping = true;
  }
  queue_->wake.notify_all();
}

bool Workers::threads_stopped() const { return queue_->running == 0; }

void Workers::push(std::shared_ptr<detail::JobState> job) {
  if (threads_.empty()) {
    for (int i = 0; i < thread_count_; ++i) {
      ++queue_->running;
      threads_.emplace_back([queue = queue_] {
        work(queue);
        --queue->running;
      });
    }
  }
  {
    std::lock_guard lock(queue_->mutex);
    queue_->waiting.push_back(std::move(job));
  }
  queue_->wake.notify_one();
}

} // namespace zc
