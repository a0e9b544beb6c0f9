#pragma once

#include <chrono>
#include <mutex>
#include <utility>
#include <deque>

#include "sim/background/auto_reset_event.h"

namespace quillmar {

// A queue from any number of producer threads to one consumer thread. The
// consumer takes items from its own batch without locking and swaps in the
// producers' batch only when its own is used up.
template <class T>
class TwoEndedQueue {
 public:
  void Enqueue(T item) {
    {
      std::lock_guard lock(in_mutex_);
      in_list_.push_back(std::move(item));
    }
    nonempty_event_.Set();
  }

  // Consumer only. Never blocks for longer than the swap.
  bool TryDequeue(T& out_result) {
    if (!Flush()) {
      out_result = T();
      return false;
    }
    // The slot is cleared so that the queue holds no reference to the item.
    out_result = std::exchange(out_list_[out_list_index_], T());
    ++out_list_index_;
    return true;
  }

  bool TryPeek(T& out_result) {
    if (!Flush()) {
      out_result = T();
      return false;
    }
    out_result = out_list_[out_list_index_];
    return true;
  }

  // Consumer only. Waits until an item is there or `deadline`; false (and a
  // default item) when the time ran out.
  bool DequeueBefore(T& out_result, std::chrono::steady_clock::time_point deadline) {
    while (!TryDequeue(out_result)) {
      if (!nonempty_event_.WaitUntil(deadline)) return TryDequeue(out_result);
    }
    return true;
  }

  // Consumer only. Waits until an item is there. A stale signal (left by an
  // enqueue whose item TryDequeue already took) costs one more pass.
  T BlockDequeue() {
    if (out_list_index_ >= out_list_.size()) {
      out_list_.clear();
      out_list_index_ = 0;
      while (out_list_.empty()) {
        nonempty_event_.Wait();
        std::lock_guard lock(in_mutex_);
        std::swap(in_list_, out_list_);
      }
    }
    T result = std::exchange(out_list_[out_list_index_], T());
    ++out_list_index_;
    return result;
  }

 private:
  bool Flush() {
    if (out_list_index_ < out_list_.size()) return true;
    out_list_.clear();
    out_list_index_ = 0;
    {
      std::lock_guard lock(in_mutex_);
      std::swap(in_list_, out_list_);
    }
    return !out_list_.empty();
  }

  std::mutex in_mutex_;     // guards in_list_ and the swap
  std::deque<T> in_list_;  // the producers' end
  std::deque<T> out_list_; // the consumer's end
  size_t out_list_index_ = 0;
  AutoResetEvent nonempty_event_;
};

}  // namespace quillmar
