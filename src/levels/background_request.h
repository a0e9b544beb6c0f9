#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace quillmar {

// Wakes whoever waits for a request thread to finish (tests, command-line
// tools); the game does not wait, it polls once per frame.
class RequestSignal {
 public:
  static RequestSignal& Get();
  void Notify();
  // Returns when a request finished since the generation was read, or at the
  // deadline.
  void WaitUntil(uint64_t seen_generation, std::chrono::steady_clock::time_point deadline);
  uint64_t generation();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t generation_ = 0;
};

// One blocking request on its own thread. The thread reads only what was
// given to it and writes only its result; the main thread reads the result
// once Done(), after joining.
template <class Result>
class BackgroundRequest {
 public:
  explicit BackgroundRequest(std::function<Result()> work)
      : state_(std::make_shared<State>()),
        thread_([state = state_, work = std::move(work)] {
          state->result = work();
          state->done.store(true, std::memory_order_release);
          RequestSignal::Get().Notify();
        }) {}
  BackgroundRequest(const BackgroundRequest&) = delete;
  BackgroundRequest& operator=(const BackgroundRequest&) = delete;
  ~BackgroundRequest() {
    if (thread_.joinable()) thread_.join();
  }

  bool Done() const { return state_->done.load(std::memory_order_acquire); }
  // Waits for the thread, which is about to end once Done().
  Result Take() {
    if (thread_.joinable()) thread_.join();
    return std::move(state_->result);
  }

 private:
  struct State {
    std::atomic<bool> done{false};
    Result result{};
  };
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace quillmar
