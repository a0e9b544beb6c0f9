#include "sim/background/bkgnd_thread.h"

#include <deque>
#include <semaphore>

#include "sim/background/auto_reset_event.h"
#include "sim/sim_log.h"

namespace quillmar::BkgndThread {
namespace {

// The state shared by every dispatcher and the worker. It is made on the
// first Schedule and never destroyed, so the worker can outlive main().
struct SharedQueue {
  std::mutex mutex;  // guards request_queue and every slot's pending job
  std::deque<std::shared_ptr<Dispatcher::Slot>> request_queue;
  std::counting_semaphore<2147483647> semaphore{0};
  std::atomic<bool> working{false};
};

SharedQueue* shared_queue = nullptr;

void WorkerLoop(SharedQueue& queue) {
  for (;;) {
    queue.semaphore.acquire();
    std::function<void()> job;
    {
      std::lock_guard lock(queue.mutex);
      std::shared_ptr<Dispatcher::Slot> slot = std::move(queue.request_queue.front());
      queue.request_queue.pop_front();
      job = std::move(slot->pending);
      slot->pending = nullptr;
    }
    try {
      job();
    } catch (const std::exception& e) {
      sim_log::Error(std::string("background job failed: ") + e.what());
    } catch (...) {
      sim_log::Error("background job failed: unknown exception");
    }
  }
}

SharedQueue& Queue() {
  // Scheduling happens on the main thread only, so first use needs no guard.
  if (shared_queue == nullptr) {
    shared_queue = new SharedQueue();
    SharedQueue* queue = shared_queue;
    Start([queue] { WorkerLoop(*queue); });
  }
  return *shared_queue;
}

}  // namespace

std::thread::id Start(std::function<void()> function) {
  std::thread thread(std::move(function));
  const std::thread::id id = thread.get_id();
  thread.detach();
  return id;
}

Dispatcher::Dispatcher() : slot_(std::make_shared<Slot>()) {}

void Dispatcher::Schedule(std::function<void()> function) {
  SharedQueue& queue = Queue();
  bool signal = false;
  {
    std::lock_guard lock(queue.mutex);
    if (!slot_->pending) {
      queue.request_queue.push_back(slot_);
      signal = true;
    }
    slot_->pending = std::move(function);
  }
  if (signal) queue.semaphore.release();
  queue.working.store(true, std::memory_order_release);
}

void Dispatcher::WaitUntilThreadIdle() {
  if (shared_queue == nullptr || !shared_queue->working.load(std::memory_order_acquire)) return;
  auto idle = std::make_shared<AutoResetEvent>();
  Dispatcher marker;
  marker.Schedule([idle] { idle->Set(); });
  idle->Wait();
  shared_queue->working.store(false, std::memory_order_release);
}

}  // namespace quillmar::BkgndThread
