/*
 * Checks the credit, stop, failure and shutdown rules of the background thread with a tiny fake
 * geometry, so that each result is little more than a cycle number. A Stepper supplies the step
 * function: it runs on the background thread, counts its calls and can be held at a Gate, while
 * the test thread takes results from the other end. The tests wait for a step count or for
 * Finished() before they judge, because the two threads run at their own pace. Once the thread has
 * finished, results still queued can be taken without waiting.
 */
#include "sim/background/geom_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <stdexcept>

#include "sim/background/wait_for.h"

namespace quillmar {
namespace {

using testing::Gate;
using testing::WaitFor;

// BasicGeomThread needs is_invalid to know when to end; cycle serves the steps and checks below.
struct FakeGeometry {
  int cycle = 0;
  bool is_invalid = false;
};
using FakeThread = BasicGeomThread<FakeGeometry>;
using Ptr = FakeThread::GeometryPtr;

// A step whose behaviour each test shapes; it counts the steps begun.
struct Stepper {
  // Atomic because the background thread increments it while the test polls it.
  std::atomic<int> steps{0};
  // Computed cycles start at 1 here, so -1 matches none and switches the case off.
  int invalid_at = -1;  // the cycle that comes out invalid
  int throw_at = -1;    // the cycle whose computation fails
  Gate* gate = nullptr; // every step waits here when set

  // The returned function keeps a bare pointer to this Stepper, which must therefore outlive the
  // last step.
  FakeThread::StepFunction Function() {
    return [this](const Ptr& geom) {
      ++steps;
      if (gate != nullptr) gate->Pass();
      const int cycle = geom->cycle + 1;
      if (cycle == throw_at) throw std::runtime_error("Assertion failed in GeometryUpdater");
      return std::make_shared<const FakeGeometry>(FakeGeometry{cycle, cycle == invalid_at});
    };
  }
};

Ptr Initial(bool invalid = false) { return std::make_shared<const FakeGeometry>(FakeGeometry{0, invalid}); }

TEST(GeomThread, ComputesFifteenAheadAndOneMorePerGeometryTaken) {
  Stepper stepper;
  FakeThread thread(Initial(), stepper.Function());
  ASSERT_TRUE(WaitFor([&] { return stepper.steps == 15; }));

  Ptr geom;
  for (int expected = 1; expected <= 3; ++expected) {
    ASSERT_TRUE(WaitFor([&] { return thread.TryGetNextGeometry(geom); }));
    EXPECT_EQ(geom->cycle, expected);
  }
  // Three results taken give back three credits: 15 + 3 = 18 steps.
  ASSERT_TRUE(WaitFor([&] { return stepper.steps == 18; }));
  // Waiting for a credit, a stop request ends the thread at once.
  thread.Stop();
  ASSERT_TRUE(WaitFor([&] { return thread.Finished(); }));
  EXPECT_EQ(stepper.steps, 18);
  EXPECT_FALSE(thread.Failure());

  // What was computed is still delivered, in order.
  for (int expected = 4; expected <= 18; ++expected) {
    // No wait is needed: the 18 - 3 = 15 remaining results were queued before the thread finished.
    ASSERT_TRUE(thread.TryGetNextGeometry(geom));
    EXPECT_EQ(geom->cycle, expected);
  }
  EXPECT_FALSE(thread.TryGetNextGeometry(geom));
}

TEST(GeomThread, StopDuringAStepDeliversThatStepFirst) {
  Gate gate;
  Stepper stepper;
  stepper.gate = &gate;
  FakeThread thread(Initial(), stepper.Function());
  // Stop must come only once the step has begun; earlier, the thread could end with no step at
  // all.
  ASSERT_TRUE(WaitFor([&] { return gate.waiting() == 1; }));
  thread.Stop();
  gate.Open();
  ASSERT_TRUE(WaitFor([&] { return thread.Finished(); }));
  EXPECT_EQ(stepper.steps, 1);
  Ptr geom;
  ASSERT_TRUE(thread.TryGetNextGeometry(geom));
  EXPECT_EQ(geom->cycle, 1);
  EXPECT_FALSE(thread.TryGetNextGeometry(geom));
}

TEST(GeomThread, EndsAfterDeliveringAnInvalidGeometry) {
  Stepper stepper;
  stepper.invalid_at = 1;
  FakeThread thread(Initial(), stepper.Function());
  ASSERT_TRUE(WaitFor([&] { return thread.Finished(); }));
  Ptr geom;
  ASSERT_TRUE(thread.TryGetNextGeometry(geom));
  EXPECT_TRUE(geom->is_invalid);
  EXPECT_FALSE(thread.TryGetNextGeometry(geom));
  EXPECT_EQ(stepper.steps, 1);

  // An invalid start is not stepped, nor is it delivered itself.
  Stepper untouched;
  FakeThread from_invalid(Initial(/*invalid=*/true), untouched.Function());
  ASSERT_TRUE(WaitFor([&] { return from_invalid.Finished(); }));
  EXPECT_EQ(untouched.steps, 0);
  EXPECT_FALSE(from_invalid.TryGetNextGeometry(geom));
}

TEST(GeomThread, AFailingStepIsLoggedAndReportedWithItsCycle) {
  std::mutex logged_mutex;
  std::string logged;
  sim_log::SetErrorSink([&](const std::string& message) {
    std::lock_guard lock(logged_mutex);
    logged = message;
  });
  Stepper stepper;
  stepper.throw_at = 3;
  FakeThread thread(Initial(), stepper.Function(), /*first_cycle=*/0);
  ASSERT_TRUE(WaitFor([&] { return thread.Finished(); }));
  // The sink refers to locals of this test, so it is removed before they are destroyed.
  sim_log::SetErrorSink(nullptr);

  const std::string expected =
      "cycle 3 could not be computed: Assertion failed in GeometryUpdater";
  ASSERT_TRUE(thread.Failure());
  EXPECT_EQ(*thread.Failure(), expected);
  EXPECT_EQ(logged, expected);
  Ptr geom;
  int delivered = 0;
  while (thread.TryGetNextGeometry(geom)) ++delivered;
  EXPECT_EQ(delivered, 2);
}

TEST(GeomThread, AWaitForTheNextGeometryEndsWithItWhenTheComputationEndsOrWhenTimeRunsOut) {
  using std::chrono::milliseconds;
  Gate gate;
  Stepper stepper;
  stepper.gate = &gate;
  stepper.invalid_at = 2;
  FakeThread thread(Initial(), stepper.Function());
  Ptr geom;
  EXPECT_FALSE(thread.WaitForNextGeometry(geom, milliseconds(20))) << "the step is held: time runs out";
  // Opened from another thread so that the wait below can already be blocked when the result
  // arrives.
  std::thread opener([&] { gate.Open(); });
  ASSERT_TRUE(thread.WaitForNextGeometry(geom, std::chrono::seconds(20))) << "the held step arrives";
  opener.join();
  EXPECT_EQ(geom->cycle, 1);
  ASSERT_TRUE(thread.WaitForNextGeometry(geom, std::chrono::seconds(20)));
  EXPECT_TRUE(geom->is_invalid);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(thread.WaitForNextGeometry(geom, std::chrono::seconds(20))) << "nothing comes after an invalid one";
  // Ten seconds is half the timeout, so staying below it shows that the call returned early.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "and it is not waited for";
}

TEST(GeomThread, DroppingTheObjectStopsTheThread) {
  Stepper stepper;
  // The thread owns its step function and lets go of it when it returns:
  // a token held by the function tells that the thread has ended.
  auto token = std::make_shared<int>(0);
  const std::weak_ptr<int> thread_alive = token;
  // The token is moved, not copied: a copy left in the test would keep thread_alive from expiring.
  FakeThread::StepFunction step = [token = std::move(token), inner = stepper.Function()](const Ptr& geom) {
    return inner(geom);
  };
  auto thread = std::make_unique<FakeThread>(Initial(), std::move(step));
  ASSERT_TRUE(WaitFor([&] { return stepper.steps == 15; }));
  EXPECT_FALSE(thread_alive.expired()) << "waiting for a credit";
  thread.reset();
  // The thread ends; nothing it uses was owned by the dropped object.
  EXPECT_TRUE(WaitFor([&] { return thread_alive.expired(); }));
  EXPECT_EQ(stepper.steps, 15);
}

}  // namespace
}  // namespace quillmar
