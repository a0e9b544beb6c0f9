/*
 * Runs posted jobs on a fixed set of threads that share one queue, until the destructor tells them
 * to end and joins them.
 */
#include "server/request_workers.h"

namespace quillmar::server {

RequestWorkers::RequestWorkers(size_t threads) {
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

RequestWorkers::~RequestWorkers() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  posted_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void RequestWorkers::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  posted_.notify_one();
}

void RequestWorkers::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      posted_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
      // Ending alone does not stop a thread: it leaves only once the queue is empty too.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs without the lock, so other threads can post and take jobs meanwhile.
    job();
  }
}

}  // namespace quillmar::server
