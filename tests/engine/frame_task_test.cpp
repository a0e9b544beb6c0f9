/*
 * Checks when coroutine tasks resume, finish and are destroyed, measured in frames of the engine
 * clock. A test writes a lambda that returns a FrameTask, hands it to StartTask on the engine or
 * on a component, and drives it with RunFrames at 0.1 s a frame. The lambdas capture by reference,
 * and their captures live in the lambda object, not in the coroutine frame, so each lambda is a
 * named local that stays alive while its task runs.
 */
#include <stdexcept>

#include "engine_fixture.h"

namespace quillmar {
namespace {

using ::testing::ElementsAre;

class Host : public SceneComponent {};

// Sets a flag when the task's frame is destroyed.
struct Guard {
  explicit Guard(bool& gone) : gone_(gone) {}
  ~Guard() { gone_ = true; }
  bool& gone_;
};

class FrameTaskTest : public testing::EngineTest {
 protected:
  int64_t frame() { return engine().clock().frame_count(); }
  std::vector<int64_t> frames_;
};

TEST_F(FrameTaskTest, WaitsFramesAndScaledAndRealSeconds) {
  engine().set_time_scale(0.5);
  auto next_frames = [&]() -> FrameTask {
    for (int i = 0; i < 3; ++i) {
      co_await NextFrame();
      frames_.push_back(frame());
    }
  };
  int64_t scaled_done = 0, real_done = 0, exact_done = 0;
  auto scaled = [&]() -> FrameTask {
    co_await WaitSeconds(0.3);
    scaled_done = frame();
  };
  auto real = [&]() -> FrameTask {
    co_await WaitRealSeconds(0.3);
    real_done = frame();
  };
  auto exact = [&]() -> FrameTask {
    // Ten additions of 0.1 in binary floating point stay just below 1.0, so a clock kept that way
    // would wake this task in frame 11.
    co_await WaitRealSeconds(1.0);  // ten frames of 0.1 s, not eleven
    exact_done = frame();
  };
  engine().StartTask(next_frames());
  engine().StartTask(scaled());
  engine().StartTask(real());
  engine().StartTask(exact());
  RunFrames(12);
  EXPECT_THAT(frames_, ElementsAre(1, 2, 3));
  EXPECT_EQ(scaled_done, 6);  // 0.05 s of game time per frame
  EXPECT_EQ(real_done, 3);
  EXPECT_EQ(exact_done, 10);
  EXPECT_EQ(engine().tasks().task_count(), 0u);
}

TEST_F(FrameTaskTest, AWaitStartedMidFrameCountsFromThatFrame) {
  RunFrames(2);  // now at 0.2 s
  int64_t done = 0;
  auto task = [&]() -> FrameTask {
    // Due at 0.2 + 0.25 = 0.45 s: the frames at 0.3 and 0.4 s are too early, and the one at 0.5 s,
    // frame 5, resumes it.
    co_await WaitSeconds(0.25);
    done = frame();
  };
  engine().StartTask(task());
  RunFrames(5);
  EXPECT_EQ(done, 5);  // the first frame at or past 0.45 s
}

TEST_F(FrameTaskTest, RunsAtOnceUpToTheFirstWait) {
  std::vector<std::string> steps;
  auto task = [&]() -> FrameTask {
    steps.push_back("begin");
    co_await NextFrame();
    steps.push_back("after frame");
  };
  TaskHandle handle = engine().StartTask(task());
  EXPECT_THAT(steps, ElementsAre("begin"));
  EXPECT_FALSE(handle.done());
  RunFrames(1);
  EXPECT_THAT(steps, ElementsAre("begin", "after frame"));
  EXPECT_TRUE(handle.done());
}

TEST_F(FrameTaskTest, WaitsForAnotherTaskAndRunsNestedRoutines) {
  std::vector<std::string> steps;
  auto worker = [&]() -> FrameTask {
    co_await WaitRealSeconds(0.3);
    steps.push_back("worker done " + std::to_string(frame()));
  };
  TaskHandle work = engine().StartTask(worker());
  auto waiter = [&]() -> FrameTask {
    // Awaiting a handle waits for a task that was started on its own, while co_await child() below
    // runs the child as part of the parent. Either way the waiter goes on in the same frame in
    // which the awaited task ends.
    co_await work;
    steps.push_back("waiter resumed " + std::to_string(frame()));
  };
  auto child = [&]() -> FrameTask {
    co_await NextFrame();
    co_await NextFrame();
    steps.push_back("child done " + std::to_string(frame()));
  };
  auto parent = [&]() -> FrameTask {
    co_await child();
    steps.push_back("parent resumed " + std::to_string(frame()));
  };
  engine().StartTask(waiter());
  engine().StartTask(parent());
  RunFrames(4);
  EXPECT_THAT(steps, ElementsAre("child done 2", "parent resumed 2", "worker done 3",
                                 "waiter resumed 3"));
}

TEST_F(FrameTaskTest, StoppingEndsATaskAndReleasesItsWaiters) {
  bool gone = false;
  auto forever = [&]() -> FrameTask {
    Guard guard(gone);
    for (;;) co_await NextFrame();
  };
  TaskHandle handle = engine().StartTask(forever());
  bool waiter_resumed = false;
  auto waiter = [&]() -> FrameTask {
    co_await handle;
    waiter_resumed = true;
  };
  engine().StartTask(waiter());
  RunFrames(3);
  EXPECT_FALSE(gone);
  // Stop acts at once: no frame runs between here and the checks, yet the guard's destructor has
  // run and the waiter has resumed.
  handle.Stop();
  EXPECT_TRUE(gone);
  EXPECT_TRUE(handle.done());
  EXPECT_TRUE(waiter_resumed);

  int after_return = 0;
  auto returns = [&]() -> FrameTask {
    co_await NextFrame();
    co_return;
    ++after_return;
  };
  TaskHandle returning = engine().StartTask(returns());
  RunFrames(2);
  EXPECT_TRUE(returning.done());
  EXPECT_EQ(after_return, 0);
}

TEST_F(FrameTaskTest, ATaskCanStopItself) {
  // Filled in when StartTask returns. The task first uses it in its second round, after the
  // assignment, because the first co_await gives control back to StartTask.
  TaskHandle self;
  int rounds = 0;
  auto task = [&]() -> FrameTask {
    for (;;) {
      co_await NextFrame();
      if (++rounds == 2) self.Stop();
    }
  };
  self = engine().StartTask(task());
  RunFrames(5);
  EXPECT_EQ(rounds, 2);
  EXPECT_TRUE(self.done());
}

TEST_F(FrameTaskTest, TasksEndWithTheirHostAtTheEndOfTheFrame) {
  SceneNode& node = engine().CreateNode("host");
  Host& host = node.AddComponent<Host>();
  bool gone = false;
  int rounds = 0;
  auto task = [&]() -> FrameTask {
    Guard guard(gone);
    for (;;) {
      co_await NextFrame();
      ++rounds;
    }
  };
  TaskHandle handle = host.StartTask(task());
  RunFrames(2);
  node.Destroy();
  EXPECT_FALSE(gone);
  RunFrames(1);
  EXPECT_TRUE(gone);
  EXPECT_TRUE(handle.done());
  // Two rounds before Destroy() and one in the frame that carries it out, since the task resumes
  // before the host is removed.
  EXPECT_EQ(rounds, 3);
}

TEST_F(FrameTaskTest, ResumesAtTheEndOfTheFrameAndAfterPhysicsSteps) {
  std::vector<std::string> steps;
  engine().before_render().Add([&] { steps.push_back("before render"); });
  int physics_steps = 0;
  engine().physics_step().Add([&] { ++physics_steps; });
  auto task = [&]() -> FrameTask {
    co_await EndOfFrame();
    steps.push_back("end of frame");
    co_await NextPhysicsStep();
    steps.push_back("physics step " + std::to_string(physics_steps));
  };
  engine().StartTask(task());
  RunFrames(1);
  EXPECT_THAT(steps, ElementsAre("before render", "end of frame"));
  RunFrames(1);
  EXPECT_EQ(physics_steps, 10);  // 0.02 s steps in 0.1 s frames
  // Frame 1 runs 0.1 / 0.02 = 5 physics steps before the task begins to wait for one, so it wakes
  // at step 6, the first of frame 2. The count is already 6 there, so the task resumes after the
  // step's callbacks.
  EXPECT_THAT(steps, ElementsAre("before render", "end of frame", "physics step 6", "before render"));
}

TEST_F(FrameTaskTest, AnExceptionEndsTheTaskAndIsLogged) {
  auto child = [&]() -> FrameTask {
    co_await NextFrame();
    throw std::runtime_error("task failed");
  };
  bool parent_went_on = false;
  auto parent = [&]() -> FrameTask {
    // The child's exception comes out of this co_await, and as nothing here catches it, the parent
    // ends too; the error is still logged just once.
    co_await child();
    parent_went_on = true;
  };
  TaskHandle handle = engine().StartTask(parent());
  RunFrames(2);
  EXPECT_TRUE(handle.done());
  EXPECT_FALSE(parent_went_on);
  EXPECT_THAT(Errors(), ElementsAre("std::runtime_error: task failed"));
}

}  // namespace
}  // namespace quillmar
