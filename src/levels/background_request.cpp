#include "levels/background_request.h"

namespace quillmar {

RequestSignal& RequestSignal::Get() {
  // Never destroyed: a request thread may finish while the program exits.
  static RequestSignal* signal = new RequestSignal;
  return *signal;
}

void RequestSignal::Notify() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
  }
  changed_.notify_all();
}

void RequestSignal::WaitUntil(uint64_t seen_generation, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  changed_.wait_until(lock, deadline, [&] { return generation_ != seen_generation; });
}

uint64_t RequestSignal::generation() {
  std::lock_guard lock(mutex_);
  return generation_;
}

}  // namespace quillmar
