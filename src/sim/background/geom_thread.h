#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "sim/background/bkgnd_thread.h"
#include "sim/background/two_ended_queue.h"
#include "sim/sim_log.h"

namespace quillmar {

// Computes the geometries of a run ahead of the display on a thread of its
// own, at most COMPUTE_AHEAD ahead of what the display has taken. Ends on a
// stop request, after delivering an invalid geometry, or when a step fails.
//
// G is the geometry type: it has a bool is_invalid, and the step function
// makes the next geometry from one.
template <class G>
class BasicGeomThread {
 public:
  using GeometryPtr = std::shared_ptr<const G>;
  using StepFunction = std::function<GeometryPtr(const GeometryPtr&)>;

  static constexpr int COMPUTE_AHEAD = 15;

  // Starts the computing thread at once. first_cycle numbers the initial
  // geometry, for the messages of a failed step.
  BasicGeomThread(GeometryPtr initial_geometry, StepFunction step, int64_t first_cycle = 0)
      : shared_(std::make_shared<Shared>()) {
    BkgndThread::Start([shared = shared_, geom = std::move(initial_geometry),
                        step = std::move(step), first_cycle]() mutable {
      Th_ComputeGeometry(*shared, std::move(geom), step, first_cycle);
    });
  }

  // A forgotten computation stops instead of waiting for credits forever.
  ~BasicGeomThread() { Stop(); }
  BasicGeomThread(const BasicGeomThread&) = delete;
  BasicGeomThread& operator=(const BasicGeomThread&) = delete;

  // Never blocks. Each geometry taken lets the thread compute one more.
  bool TryGetNextGeometry(GeometryPtr& out_geom) {
    if (!shared_->outbounds.TryDequeue(out_geom)) return false;
    shared_->inbounds.Enqueue(true);
    return true;
  }

  // Waits at most `max_wait` for the next geometry; false when none came in
  // time or none will come (the computation has ended). For replays that
  // must meet each cycle at the same frame every run.
  bool WaitForNextGeometry(GeometryPtr& out_geom, std::chrono::milliseconds max_wait) {
    const auto deadline = std::chrono::steady_clock::now() + max_wait;
    // The end of the computation sets no signal: look at it now and then.
    constexpr auto kSlice = std::chrono::milliseconds(10);
    for (;;) {
      const bool ended = Finished();
      const auto now = std::chrono::steady_clock::now();
      if (shared_->outbounds.DequeueBefore(out_geom, ended ? now : std::min(deadline, now + kSlice))) break;
      if (ended || std::chrono::steady_clock::now() >= deadline) return false;
    }
    shared_->inbounds.Enqueue(true);
    return true;
  }

  // Never blocks. A step under way is finished and delivered first.
  void Stop() { shared_->inbounds.Enqueue(false); }

  // Why the computation ended early, once a step has failed: no further
  // geometry comes after the ones already delivered.
  std::optional<std::string> Failure() const {
    if (!shared_->failed.load(std::memory_order_acquire)) return std::nullopt;
    std::lock_guard lock(shared_->failure_mutex);
    return shared_->failure;
  }

  // True once the thread has returned (stopped, invalid geometry or failure).
  bool Finished() const { return shared_->finished.load(std::memory_order_acquire); }

 private:
  struct Shared {
    TwoEndedQueue<GeometryPtr> outbounds;  // consumer: the display thread
    TwoEndedQueue<bool> inbounds;          // consumer: the computing thread
    std::mutex failure_mutex;
    std::string failure;
    std::atomic<bool> failed{false};
    std::atomic<bool> finished{false};
  };

  static void Th_ComputeGeometry(Shared& shared, GeometryPtr geom, const StepFunction& step,
                                 int64_t cycle) {
    try {
      ComputeAhead(shared, std::move(geom), step, cycle);
    } catch (const std::exception& e) {
      Fail(shared, cycle, e.what());
    } catch (...) {
      Fail(shared, cycle, "unknown exception");
    }
    shared.finished.store(true, std::memory_order_release);
  }

  static void ComputeAhead(Shared& shared, GeometryPtr geom, const StepFunction& step,
                           int64_t& cycle) {
    int credits = COMPUTE_AHEAD;
    while (!geom->is_invalid) {
      if (credits == 0) {
        if (!shared.inbounds.BlockDequeue()) return;
        credits = 1;
      }
      bool message = false;
      while (shared.inbounds.TryDequeue(message)) {
        if (!message) return;
        ++credits;
      }
      ++cycle;
      geom = step(geom);
      shared.outbounds.Enqueue(geom);
      --credits;
    }
  }

  static void Fail(Shared& shared, int64_t cycle, const std::string& what) {
    const std::string message = "cycle " + std::to_string(cycle) + " could not be computed: " + what;
    sim_log::Error(message);
    {
      std::lock_guard lock(shared.failure_mutex);
      shared.failure = message;
    }
    shared.failed.store(true, std::memory_order_release);
  }

  // Shared with the computing thread, which may outlive this object.
  std::shared_ptr<Shared> shared_;
};

}  // namespace quillmar
