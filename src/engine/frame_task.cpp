/*
 * Runs coroutines as tasks that the frame loop resumes in phases. Start takes over the coroutine
 * and runs it to its first wait; SuspendTask notes in the TaskState what it waits for, and the
 * Run...Phase methods resume those that are due. Finish destroys an ended task and queues its
 * waiters in ready_, which ResumeReadyWaiters empties once no task is being resumed. A FrameTask
 * awaited inside another shares the awaiting task's state.
 */
#include "engine/frame_task.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "engine/log.h"
#include "engine/task_scheduler.h"

namespace quillmar {

// One started task, shared by its nested routines, which point to it through their promises.
// TaskHandle holds it weakly, so a handle does not keep an ended task alive.
struct TaskState {
  TaskScheduler* scheduler = nullptr;
  FrameTask::Handle root;
  std::coroutine_handle<> current;  // the innermost routine, where it resumes
  const SceneComponent* host = nullptr;
  uint64_t order = 0;
  TaskWait wait = TaskWait::None;
  Ticks until = 0;
  int64_t waited_in_frame = 0;  // frame in which a NextFrame wait began
  std::weak_ptr<TaskState> awaited;
  std::vector<std::weak_ptr<TaskState>> waiters;
  bool running = false;
  bool stop_requested = false;
  bool done = false;
};

// --- FrameTask

FrameTask& FrameTask::operator=(FrameTask&& other) noexcept {
  if (this != &other) {
    if (handle_) handle_.destroy();
    handle_ = other.handle_;
    other.handle_ = {};
  }
  return *this;
}

FrameTask::~FrameTask() {
  if (handle_) handle_.destroy();
}

// Hands the task's state down, so that a wait inside the nested routine parks the whole task. If A
// awaits B and B waits for the next frame, `current` is B: the next Resume enters B, and A goes on
// when B ends.
std::coroutine_handle<> FrameTask::await_suspend(Handle awaiting) noexcept {
  TaskState* state = awaiting.promise().state;
  handle_.promise().state = state;
  handle_.promise().parent = awaiting;
  state->current = handle_;
  return handle_;
}

std::coroutine_handle<> FrameTask::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> done) noexcept {
  promise_type& promise = done.promise();
  TaskState* state = promise.state;
  // A nested routine that ends continues its parent within the same Resume. With no parent, or
  // after a stop request or an exception, `current` is cleared and control returns to Resume,
  // which finishes the task.
  if (promise.parent && !state->stop_requested) {
    state->current = promise.parent;
    return promise.parent;
  }
  state->current = {};
  return std::noop_coroutine();
}

void FrameTask::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& error) {
    Log::Exception(error);
  } catch (...) {
    Log::Write(LogType::Exception, "unknown exception in a FrameTask");
  }
  if (state) state->stop_requested = true;
}

// --- TaskHandle

bool TaskHandle::done() const {
  auto state = state_.lock();
  return !state || state->done;
}

void TaskHandle::Stop() {
  auto state = state_.lock();
  if (!state || state->done) return;
  // A running coroutine cannot be destroyed from within; Resume sees the flag when the coroutine
  // suspends, and finishes it then.
  if (state->running) {
    state->stop_requested = true;
    return;
  }
  state->scheduler->Finish(state);
  state->scheduler->ResumeReadyWaiters();
}

void TaskHandle::await_suspend(FrameTask::Handle awaiting) const {
  TaskState* waiter = awaiting.promise().state;
  auto target = state_.lock();
  waiter->wait = TaskWait::OtherTask;
  waiter->awaited = target;
  // The promise has just a raw pointer, so the list is searched for the shared_ptr from which a
  // weak waiter entry can be made.
  for (auto& candidate : waiter->scheduler->tasks_) {
    if (candidate.get() == waiter) target->waiters.push_back(candidate);
  }
}

void SuspendTask(FrameTask::Handle awaiting, TaskWait wait, Ticks until_offset) {
  TaskState* state = awaiting.promise().state;
  if (!state) throw std::logic_error("a FrameTask waits before it was started");
  const FrameClock& clock = state->scheduler->clock_;
  state->wait = wait;
  state->waited_in_frame = clock.frame_count();
  // The deadline is absolute: at tick 500 an offset of 200 gives 700. GameTime follows the scaled
  // clock, so it does not come closer while the time scale is 0.
  if (wait == TaskWait::GameTime) state->until = clock.time_ticks() + until_offset;
  if (wait == TaskWait::RealTime) state->until = clock.unscaled_time_ticks() + until_offset;
}

// --- TaskScheduler

TaskScheduler::~TaskScheduler() { StopAll(); }

TaskHandle TaskScheduler::Start(FrameTask task, SceneComponent* host) {
  auto state = std::make_shared<TaskState>();
  state->scheduler = this;
  state->root = task.Release();
  if (!state->root) return TaskHandle();
  state->root.promise().state = state.get();
  state->current = state->root;
  state->host = host;
  state->order = next_order_++;
  tasks_.push_back(state);
  Resume(state);
  ResumeReadyWaiters();
  return TaskHandle(state);
}

void TaskScheduler::StopTasksOf(const SceneComponent* host) {
  // Collected first because Finish erases from tasks_, which would upset a loop over it.
  std::vector<std::shared_ptr<TaskState>> hosted;
  for (const auto& state : tasks_) {
    if (state->host == host) hosted.push_back(state);
  }
  for (const auto& state : hosted) {
    if (state->running) {
      state->stop_requested = true;
    } else {
      Finish(state);
    }
  }
  ResumeReadyWaiters();
}

void TaskScheduler::StopAll() {
  while (!tasks_.empty()) {
    auto state = tasks_.front();
    // Cleared so that Finish does not queue waiters that are about to be stopped as well.
    state->waiters.clear();
    Finish(state);
  }
  ready_.clear();
}

bool TaskScheduler::IsDue(const TaskState& state, bool frame_phase, TaskWait phase_wait) const {
  if (!frame_phase) return state.wait == phase_wait;
  switch (state.wait) {
    // Strictly less: a wait begun in frame 12 is not due in frame 12, even if the phase has yet to
    // run, but is due in frame 13.
    case TaskWait::NextFrame: return state.waited_in_frame < clock_.frame_count();
    case TaskWait::GameTime: return clock_.time_ticks() >= state.until;
    case TaskWait::RealTime: return clock_.unscaled_time_ticks() >= state.until;
    default: return false;
  }
}

void TaskScheduler::RunPhase(bool frame_phase, TaskWait phase_wait) {
  std::vector<std::shared_ptr<TaskState>> due;
  for (const auto& state : tasks_) {
    if (IsDue(*state, frame_phase, phase_wait)) due.push_back(state);
  }
  for (const auto& state : due) {
    // An earlier task in the list may have stopped this one. Tasks that begin to wait during the
    // phase are not in `due`, so each runs at most once per phase from this list.
    if (state->done || !IsDue(*state, frame_phase, phase_wait)) continue;
    Resume(state);
    ResumeReadyWaiters();
  }
}

void TaskScheduler::RunFramePhase() { RunPhase(true, TaskWait::None); }
void TaskScheduler::RunEndOfFramePhase() { RunPhase(false, TaskWait::EndOfFrame); }
void TaskScheduler::RunPhysicsStepPhase() { RunPhase(false, TaskWait::PhysicsStep); }

void TaskScheduler::Resume(const std::shared_ptr<TaskState>& state) {
  state->wait = TaskWait::None;
  state->running = true;
  ++resume_depth_;
  state->current.resume();
  --resume_depth_;
  state->running = false;
  if (state->stop_requested || !state->current || state->root.done()) Finish(state);
}

// `state` must be the caller's own shared_ptr, not a reference into tasks_, whose element is
// erased here. The task is marked done and its handles are cleared before the coroutine is
// destroyed, because destructors of its locals may call back into the scheduler.
void TaskScheduler::Finish(const std::shared_ptr<TaskState>& state) {
  if (state->done) return;
  state->done = true;
  auto it = std::find(tasks_.begin(), tasks_.end(), state);
  if (it != tasks_.end()) tasks_.erase(it);
  FrameTask::Handle root = state->root;
  state->root = {};
  state->current = {};
  if (root) root.destroy();
  for (const auto& weak_waiter : state->waiters) {
    auto waiter = weak_waiter.lock();
    if (waiter && !waiter->done && waiter->wait == TaskWait::OtherTask &&
        waiter->awaited.lock() == state) {
      ready_.push_back(waiter);
    }
  }
  state->waiters.clear();
}

// Waiters of an ended task resume right after it, but never inside another
// task's resumption.
void TaskScheduler::ResumeReadyWaiters() {
  if (resume_depth_ > 0) return;
  while (!ready_.empty()) {
    auto waiter = ready_.front();
    ready_.erase(ready_.begin());
    if (!waiter->done && waiter->wait == TaskWait::OtherTask) Resume(waiter);
  }
}

}  // namespace quillmar
