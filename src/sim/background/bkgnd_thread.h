#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quillmar {

namespace BkgndThread {

// Starts a thread that does not keep the process alive: it is detached, and
// whatever it uses must be owned by it (shared state), never by its starter.
std::thread::id Start(std::function<void()> function);

// A place in the one shared worker's queue. Jobs run one at a time, in the
// order their dispatchers were queued; a dispatcher scheduled again before
// its job started keeps its single place and runs only the latest job.
class Dispatcher {
 public:
  Dispatcher();
  virtual ~Dispatcher() = default;
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Main thread only. An exception from the job is logged and ends the job.
  void Schedule(std::function<void()> function);

  // Blocks until every job scheduled before it has run.
  static void WaitUntilThreadIdle();

  // The pending job of a dispatcher lives in a slot shared with the worker's
  // queue, so a dispatcher may be dropped while its job waits or runs.
  struct Slot {
    std::function<void()> pending;  // guarded by the queue's lock
  };

 private:
  std::shared_ptr<Slot> slot_;
};

// What a running Compute job can see of its request.
class ComputeControl {
 public:
  // A cancellation request the job may poll; set when the request is dropped.
  bool interrupt() const { return interrupt_.load(std::memory_order_acquire); }
  void RequestInterrupt() { interrupt_.store(true, std::memory_order_release); }

 private:
  std::atomic<bool> interrupt_{false};
};

// Computes one value on the shared worker; the main thread polls for it.
template <class T>
class Compute : public Dispatcher {
 public:
  explicit Compute(std::function<T()> run)
      : Compute([run = std::move(run)](const ComputeControl&) { return run(); }) {}

  explicit Compute(std::function<T(const ComputeControl&)> run)
      : state_(std::make_shared<State>()) {
    Schedule([state = state_, run = std::move(run)] {
      try {
        T value = run(state->control);
        {
          std::lock_guard lock(state->mutex);
          state->result = std::move(value);
          state->got_answer.store(true, std::memory_order_release);
        }
        state->done.notify_all();
      } catch (const std::exception& e) {
        state->Fail(e.what());
        throw;  // the dispatcher logs it
      } catch (...) {
        state->Fail("unknown exception");
        throw;
      }
    });
  }

  ~Compute() override { state_->control.RequestInterrupt(); }

  // Never blocks. False (and a default answer) until the job has finished.
  bool TryGetAnswer(T& out_answer) const {
    if (!state_->got_answer.load(std::memory_order_acquire)) {
      out_answer = T();
      return false;
    }
    std::lock_guard lock(state_->mutex);
    out_answer = state_->result;
    return true;
  }

  // Waits at most `max_wait` for the job to end; true once it has (with
  // its answer or its failure).
  bool WaitUntilDone(std::chrono::milliseconds max_wait) const {
    std::unique_lock lock(state_->mutex);
    return state_->done.wait_for(lock, max_wait, [this] {
      return state_->got_answer.load(std::memory_order_acquire) || state_->failed.load(std::memory_order_acquire);
    });
  }

  // Why the job failed, once it has; the answer then never comes.
  std::optional<std::string> Failure() const {
    if (!state_->failed.load(std::memory_order_acquire)) return std::nullopt;
    std::lock_guard lock(state_->mutex);
    return state_->failure;
  }

  ComputeControl& control() { return state_->control; }

 private:
  struct State {
    void Fail(const std::string& why) {
      {
        std::lock_guard lock(mutex);
        failure = why;
        failed.store(true, std::memory_order_release);
      }
      done.notify_all();
    }
    std::mutex mutex;  // guards result and failure
    std::condition_variable done;
    T result{};
    std::string failure;
    std::atomic<bool> got_answer{false};
    std::atomic<bool> failed{false};
    ComputeControl control;
  };

  std::shared_ptr<State> state_;
};

}  // namespace BkgndThread

}  // namespace quillmar
