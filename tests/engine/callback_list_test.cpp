/*
 * Checks what CallbackList does when a callback removes, adds or throws in mid-round, or invokes
 * the same list again. The tests fill a list with lambdas that append to a local vector and
 * compare its exact order, so a skipped, repeated or misplaced call shows up. Thrown exceptions
 * are read back through the fixture's Errors().
 */
#include <stdexcept>

#include "engine/callback_list.h"
#include "engine_fixture.h"

namespace quillmar {
namespace {

using ::testing::ElementsAre;

class CallbackListTest : public testing::EngineTest {};

TEST_F(CallbackListTest, ChangesDuringAnInvocationApplyAsTheyShould) {
  CallbackList<int> list;
  std::vector<std::string> calls;
  // Declared ahead of the first lambda, which captures it by reference and reads it after the Add
  // below has filled it in.
  CallbackId second = 0;
  list.Add([&](int n) {
    calls.push_back("first " + std::to_string(n));
    if (n == 1) {
      list.Remove(second);  // not called any more, even in this round
      list.Add([&](int m) { calls.push_back("added " + std::to_string(m)); });  // from the next round
    }
  });
  second = list.Add([&](int n) { calls.push_back("second " + std::to_string(n)); });
  list.Add([&](int) { throw std::runtime_error("listener failed"); });
  list.Add([&](int n) { calls.push_back("last " + std::to_string(n)); });

  list.Invoke(1);
  list.Invoke(2);
  EXPECT_THAT(calls, ElementsAre("first 1", "last 1", "first 2", "last 2", "added 2"));
  EXPECT_THAT(Errors(), ElementsAre("std::runtime_error: listener failed",
                                    "std::runtime_error: listener failed"));
}

TEST_F(CallbackListTest, ACallbackMayInvokeTheListAgain) {
  CallbackList<int> list;
  std::vector<int> seen;
  CallbackId self = 0;
  self = list.Add([&](int depth) {
    seen.push_back(depth);
    if (depth == 0) {
      list.Remove(self);
      list.Invoke(1);  // its own entry is gone; the others still run
    }
  });
  list.Add([&](int depth) { seen.push_back(10 + depth); });
  list.Invoke(0);
  // The nested Invoke(1) reaches the second callback first and pushes 11; the outer round then
  // goes on with 0 and pushes 10.
  EXPECT_THAT(seen, ElementsAre(0, 11, 10));
  EXPECT_FALSE(list.empty());
  list.Invoke(2);
  EXPECT_THAT(seen, ElementsAre(0, 11, 10, 12));
}

}  // namespace
}  // namespace quillmar
