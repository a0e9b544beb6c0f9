#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/frame_clock.h"
#include "engine/frame_task.h"

namespace quillmar {

class SceneComponent;

// Holds the started FrameTasks and resumes each when its wait is over.
class TaskScheduler {
 public:
  explicit TaskScheduler(const FrameClock& clock) : clock_(clock) {}
  ~TaskScheduler();
  TaskScheduler(const TaskScheduler&) = delete;
  TaskScheduler& operator=(const TaskScheduler&) = delete;

  // Runs `task` up to its first wait; `host` (may be null) ends it when the
  // host is destroyed.
  TaskHandle Start(FrameTask task, SceneComponent* host);
  void StopTasksOf(const SceneComponent* host);
  void StopAll();

  // Resumes, in the order they were started, the tasks that were waiting for
  // this phase before it began and whose wait is over.
  void RunFramePhase();
  void RunEndOfFramePhase();
  void RunPhysicsStepPhase();

  std::size_t task_count() const { return tasks_.size(); }

 private:
  friend void SuspendTask(FrameTask::Handle, TaskWait, Ticks);
  friend class TaskHandle;
  friend struct FrameTask::promise_type::FinalAwaiter;

  bool IsDue(const TaskState& state, bool frame_phase, TaskWait phase_wait) const;
  void RunPhase(bool frame_phase, TaskWait phase_wait);
  void Resume(const std::shared_ptr<TaskState>& state);
  void Finish(const std::shared_ptr<TaskState>& state);
  void ResumeReadyWaiters();

  const FrameClock& clock_;
  std::vector<std::shared_ptr<TaskState>> tasks_;  // in start order
  std::vector<std::shared_ptr<TaskState>> ready_;  // waiters of tasks that ended
  int resume_depth_ = 0;
  uint64_t next_order_ = 0;
};

}  // namespace quillmar
