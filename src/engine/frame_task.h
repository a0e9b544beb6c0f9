#pragma once

// FrameTask: a routine that the frame loop resumes where it stopped.
//
//   FrameTask Blink(SceneNode& lamp) {
//     for (int i = 0; i < 3; ++i) {
//       lamp.SetActive(false);
//       co_await WaitSeconds(0.5);
//       lamp.SetActive(true);
//       co_await NextFrame();
//     }
//   }
//   component.StartTask(Blink(lamp));
//
// A task runs at once when started, up to its first wait. `co_await` on a
// FrameTask that was not started runs it inside the awaiting task; on a
// TaskHandle it waits until that other task has ended. `co_return` ends it.

#include <coroutine>
#include <memory>

#include "engine/ticks.h"

namespace quillmar {

class FrameTask;
struct TaskState;

enum class TaskWait {
  None,
  NextFrame,    // the task phase of the next frame
  GameTime,     // a time of the scaled clock
  RealTime,     // a time of the unscaled clock
  EndOfFrame,   // the end of this frame, after the cameras
  PhysicsStep,  // the next fixed physics step
  OtherTask,    // the end of another task
};

class FrameTask {
 public:
  struct promise_type {
    TaskState* state = nullptr;      // of the started task this routine runs in
    std::coroutine_handle<> parent;  // the routine that awaits this one, if any

    FrameTask get_return_object() {
      return FrameTask(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> done) noexcept;
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    // Logs the exception and ends the whole task.
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  FrameTask(FrameTask&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
  FrameTask& operator=(FrameTask&& other) noexcept;
  FrameTask(const FrameTask&) = delete;
  FrameTask& operator=(const FrameTask&) = delete;
  ~FrameTask();

  // Awaiting runs this routine as part of the awaiting task.
  bool await_ready() const noexcept { return !handle_ || handle_.done(); }
  std::coroutine_handle<> await_suspend(Handle awaiting) noexcept;
  void await_resume() const noexcept {}

 private:
  friend class TaskScheduler;
  explicit FrameTask(Handle handle) : handle_(handle) {}
  Handle Release() {
    Handle handle = handle_;
    handle_ = {};
    return handle;
  }

  Handle handle_;
};

// Observes a started task; empty or done once the task has ended.
class TaskHandle {
 public:
  TaskHandle() = default;
  bool done() const;
  // Ends the task; a task that stops itself ends when it next suspends.
  void Stop();

  bool await_ready() const noexcept { return done(); }
  void await_suspend(FrameTask::Handle awaiting) const;
  void await_resume() const noexcept {}

 private:
  friend class TaskScheduler;
  explicit TaskHandle(std::weak_ptr<TaskState> state) : state_(std::move(state)) {}
  std::weak_ptr<TaskState> state_;
};

// Parks the task of `awaiting` until `wait` (and, for times, `until`).
void SuspendTask(FrameTask::Handle awaiting, TaskWait wait, Ticks until_offset);

template <TaskWait kWait>
struct TaskWaitAwaiter {
  Ticks duration = 0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(FrameTask::Handle awaiting) const { SuspendTask(awaiting, kWait, duration); }
  void await_resume() const noexcept {}
};

// Resumes in the next frame.
inline TaskWaitAwaiter<TaskWait::NextFrame> NextFrame() { return {}; }
// Resumes in the first frame whose game (scaled) time is `seconds` past now.
inline TaskWaitAwaiter<TaskWait::GameTime> WaitSeconds(double seconds) {
  return {SecondsToTicks(seconds)};
}
// The same on the real (unscaled) clock.
inline TaskWaitAwaiter<TaskWait::RealTime> WaitRealSeconds(double seconds) {
  return {SecondsToTicks(seconds)};
}
// Resumes at the end of this frame, after the cameras have drawn.
inline TaskWaitAwaiter<TaskWait::EndOfFrame> EndOfFrame() { return {}; }
// Resumes right after the next fixed physics step.
inline TaskWaitAwaiter<TaskWait::PhysicsStep> NextPhysicsStep() { return {}; }

}  // namespace quillmar
