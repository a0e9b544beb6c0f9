#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quillmar {

// An event that releases one waiter per Set and then resets itself; a Set
// with nobody waiting is remembered until the next Wait.
class AutoResetEvent {
 public:
  void Set() {
    {
      std::lock_guard lock(mutex_);
      signalled_ = true;
    }
    condition_.notify_one();
  }

  void Wait() {
    std::unique_lock lock(mutex_);
    condition_.wait(lock, [this] { return signalled_; });
    signalled_ = false;
  }

  // Waits until set or `deadline`; false when the time ran out.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (!condition_.wait_until(lock, deadline, [this] { return signalled_; })) return false;
    signalled_ = false;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  bool signalled_ = false;
};

}  // namespace quillmar
