/*
 * These tests fix the order and the guarantees of the background worker that all Dispatcher and
 * Compute objects share. A Gate holds a job at a known point, so that the tests can schedule, poll
 * or drop something while the worker is surely busy, and then let it go on. Results are read after
 * waiting for the worker to be idle or for the answer to be done. What the jobs capture by
 * reference has to outlive them, which is one more reason for those waits.
 */
#include "sim/background/bkgnd_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "sim/background/wait_for.h"
#include "sim/sim_log.h"

namespace quillmar {
namespace {

using BkgndThread::Compute;
using BkgndThread::ComputeControl;
using BkgndThread::Dispatcher;
using testing::Gate;
using testing::WaitFor;

// Holds the shared worker until the gate opens, so that later schedules
// queue up behind it.
void BlockWorker(Dispatcher& blocker, Gate& gate) {
  blocker.Schedule([&gate] { gate.Pass(); });
  // Scheduling alone does not mean the job has begun. Only when it is seen waiting at the gate is
  // the worker held, and later jobs are sure to queue.
  ASSERT_TRUE(WaitFor([&] { return gate.waiting() == 1; }));
}

TEST(Dispatcher, RescheduledBeforeItRunsKeepsOnePlaceAndTheLatestJob) {
  Gate gate;
  Dispatcher blocker;
  BlockWorker(blocker, gate);

  std::mutex mutex;
  std::vector<std::string> ran;
  const auto record = [&](std::string name) {
    // The name is copied into the job because record has returned long before the job runs; the
    // mutex and the list are captured by reference and live until the end of the test.
    return [&, name] {
      std::lock_guard lock(mutex);
      ran.push_back(name);
    };
  };
  Dispatcher a, b;
  a.Schedule(record("a1"));
  b.Schedule(record("b"));
  a.Schedule(record("a2"));
  gate.Open();
  Dispatcher::WaitUntilThreadIdle();
  std::lock_guard lock(mutex);
  // The second Schedule on a replaces its job but keeps its place ahead of b, so "a1" never runs
  // and "a2" does not move to the end.
  EXPECT_EQ(ran, (std::vector<std::string>{"a2", "b"}));
}

TEST(Dispatcher, WaitUntilThreadIdleWaitsForEveryEarlierJob) {
  std::atomic<int> done{0};
  std::vector<std::unique_ptr<Dispatcher>> dispatchers;
  for (int i = 0; i < 20; ++i) {
    // The dispatchers are kept in the vector so that they all exist until their jobs have run.
    dispatchers.push_back(std::make_unique<Dispatcher>());
    dispatchers.back()->Schedule([&done] { ++done; });
  }
  Dispatcher::WaitUntilThreadIdle();
  EXPECT_EQ(done, 20);
  Dispatcher::WaitUntilThreadIdle();  // idle: returns at once
}

TEST(Compute, AnswersOnlyAfterTheJobAndThenOnEveryCall) {
  Gate gate;
  Compute<int> compute([&gate] {
    gate.Pass();
    return 42;
  });
  // There is no call to start the job: constructing the Compute schedules it, so it arrives at the
  // gate by itself.
  ASSERT_TRUE(WaitFor([&] { return gate.waiting() == 1; }));
  int answer = -1;
  EXPECT_FALSE(compute.TryGetAnswer(answer));
  // A call without an answer still writes to its argument: the -1 from above has become 0. Callers
  // must not expect their old value to survive.
  EXPECT_EQ(answer, 0);
  EXPECT_FALSE(compute.WaitUntilDone(std::chrono::milliseconds(10))) << "held: the wait runs out";
  // The gate is opened from another thread, so the main thread can already be waiting when the
  // answer arrives.
  std::thread opener([&gate] { gate.Open(); });
  EXPECT_TRUE(compute.WaitUntilDone(std::chrono::seconds(20)));
  opener.join();
  ASSERT_TRUE(compute.TryGetAnswer(answer));
  EXPECT_EQ(answer, 42);
  // Clearing the variable shows that the second call delivers the answer again, and that the first
  // did not use it up.
  answer = 0;
  EXPECT_TRUE(compute.TryGetAnswer(answer));
  EXPECT_EQ(answer, 42);
  EXPECT_FALSE(compute.Failure());
}

TEST(Compute, AFailingJobReportsFailureInsteadOfNeverAnswering) {
  std::atomic<int> logged{0};
  // The sink refers to a local variable, so it has to be taken out again before the test ends.
  sim_log::SetErrorSink([&](const std::string&) { ++logged; });
  // The return type is spelled out because a body that only throws would be deduced as void.
  Compute<std::string> compute([]() -> std::string { throw std::runtime_error("no geometry"); });
  EXPECT_TRUE(compute.WaitUntilDone(std::chrono::seconds(20))) << "a failure ends the wait too";
  ASSERT_TRUE(compute.Failure().has_value());
  // WaitUntilDone can return while the worker is still finishing the job. Waiting for idle makes
  // sure the error has been logged before the sink is removed and the count is read.
  Dispatcher::WaitUntilThreadIdle();
  sim_log::SetErrorSink(nullptr);
  EXPECT_EQ(*compute.Failure(), "no geometry");
  std::string answer;
  EXPECT_FALSE(compute.TryGetAnswer(answer));
  EXPECT_EQ(logged, 1);
}

TEST(Compute, ADroppedRequestIsInterruptedAndHarmless) {
  Gate gate;
  std::atomic<bool> saw_interrupt{false};
  auto compute = std::make_unique<Compute<int>>([&](const ComputeControl& control) {
    gate.Pass();
    saw_interrupt = control.interrupt();
    return 1;
  });
  // The job must already be inside the gate when the request is dropped; otherwise it might not
  // run at all and there would be no interrupt to see.
  ASSERT_TRUE(WaitFor([&] { return gate.waiting() == 1; }));
  // Dropping the request must not wait for its job, which is held until the next line opens the
  // gate; a destructor that waited would hang here.
  compute.reset();
  gate.Open();
  Dispatcher::WaitUntilThreadIdle();
  EXPECT_TRUE(saw_interrupt);
}

}  // namespace
}  // namespace quillmar
