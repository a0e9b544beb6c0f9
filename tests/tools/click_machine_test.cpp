// The one click-and-drag machine of the tools, driven by scripted hands
// through real frames: which tool calls each frame brings, for presses,
// drags, clicks and their endings.

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/model.h"
#include "tools_fixture.h"

namespace quillmar {
namespace {

using testing::ToolsTest;

// A tool that writes down what the framework asks of it.
class RecordingTool : public ToolBase {
 public:
  bool stop_after_release = true;
  int continues_left = 0;  // accepts after which a new use begins at once
  bool drag_click_both = false;
  bool throw_in_accept = false;
  std::vector<std::string> calls;

  bool HandleHover(Controller& ctrl) override {
    calls.push_back(std::string("hover ") + Name(ctrl));
    return PressDown(ctrl);
  }
  void HandleDrag(Controller& follow, Controller* other) override {
    calls.push_back(std::string("drag ") + Name(follow) + (other != nullptr ? std::string("+") + Name(*other) : ""));
  }
  void HandleAccept() override {
    calls.push_back("accept");
    if (throw_in_accept) throw CellTakenError(Int3(0, 0, 0));
  }
  void HandleCancel() override { calls.push_back("cancel"); }
  bool ContinueDragAfterAccept(Controller&, Controller*) override { return continues_left-- > 0; }
  bool AlwaysStopAfterTriggerRelease() override { return stop_after_release; }
  bool DragClickBothControllers() override { return drag_click_both; }

  static const char* Name(const Controller& ctrl) { return ctrl.index() == 0 ? "L" : "R"; }
};

class ClickMachine : public ToolsTest {
 protected:
  // A tool box whose empty hand is the recording tool, with its tools in
  // the hands after the frame it starts in.
  RecordingTool& StartBox() {
    ToolSelectionUI& box = NewBox();
    auto& tool = box.node().CreateChild("empty hand").AddComponent<RecordingTool>();
    box.emptyTool = &tool;
    Frames();
    EXPECT_TRUE(box.tools_activated());
    tool.calls.clear();
    return tool;
  }

  // Applies one step of a frame script: "R+" "R-" "L+" "L-" (triggers),
  // "LR+" (both), "Rmove D" (D metres along x), "Roff" (tracking lost),
  // "wait S" (the frame lasts S seconds), "waitpress R" (a use waiting
  // for the right trigger), "." (nothing).
  double Apply(const std::string& step, RecordingTool& tool) {
    std::istringstream in(step);
    std::string what;
    in >> what;
    if (what == "R+" || what == "R-") SetTrigger(1, what[1] == '+');
    if (what == "L+" || what == "L-") SetTrigger(0, what[1] == '+');
    if (what == "LR+") SetTrigger(0, true), SetTrigger(1, true);
    if (what == "Roff") hand(1).tracked = false;
    if (what == "Rmove") {
      float d = 0;
      in >> d;
      hand(1).position.x += d;
    }
    if (what == "waitpress") ToolBase::StartUsingTool(&tool, controller(1), /*wait_for_press_and_release=*/true);
    double seconds = kFrameSeconds;
    if (what == "wait") in >> seconds;
    return seconds;
  }
};

TEST_F(ClickMachine, FrameScriptsGiveTheToolItsCallsFrameByFrame) {
  struct Case {
    const char* what;
    std::vector<std::string> script;    // one step a frame
    std::vector<std::string> expected;  // the calls of each frame
    bool stop_after_release = true;
    int continues = 0;
    bool drag_click_both = false;
    bool held_at_activation = false;
  };
  const std::string idle = "hover L,hover R";
  const Case cases[] = {
      {"a quick click with a tool that stops at release",
       {".", "R+", ".", "R-", "."},
       {idle, idle, "drag R+L", "accept", idle}},
      {"a tool that goes on after the release, until the next press",
       {"R+", "R-", ".", "R+", "."},
       {idle, "drag R+L", "drag R+L", "accept", idle},
       false},
      {"held still 0.69 s stays a press: the release goes on in click mode",
       {"R+", "wait 0.69", "R-", "."},
       {idle, "drag R+L", "drag R+L", "drag R+L"},
       false},
      {"held still 0.71 s drags: the release accepts",
       {"R+", "wait 0.71", "R-", "."},
       {idle, "drag R+L", "accept", idle},
       false},
      {"moved 4.9 cm stays a press",
       {"R+", "Rmove 0.049", "R-", "."},
       {idle, "drag R+L", "drag R+L", "drag R+L"},
       false},
      {"moved 5.1 cm drags",
       {"R+", "Rmove 0.051", "R-", "."},
       {idle, "drag R+L", "accept", idle},
       false},
      {"both hands in one frame: the first hand alone, the other's press waits for a new one",
       {"LR+", ".", "L-", ".", "R-", "R+", "."},
       {"hover L", "drag L+R", "accept", idle, idle, idle, "drag R+L"}},
      {"the hand in use loses tracking: cancelled, not accepted",
       {"R+", "Roff", "."},
       {idle, "cancel", "hover L"}},
      {"a trigger held as the tools come into the hands is no press",
       {".", "R-", "R+", "."},
       {idle, idle, idle, "drag R+L"},
       true, 0, false, true},
      {"going on after an accept: a new use begins at once, with the trigger released",
       {"R+", "R-", ".", "R+", "."},
       {idle, "accept", "drag R+L", "accept", idle},
       true, 1},
      {"in click mode, with both hands clicking: the other hand's press ends the use",
       {"R+", "R-", "L+", "."},
       {idle, "drag R+L", "accept", idle},
       false, 0, true},
      {"in click mode, the other hand's press alone does not end the use",
       {"R+", "R-", "L+", "."},
       {idle, "drag R+L", "drag R+L", "drag R+L"},
       false},
      {"a use waiting for the press drags from it until the release",
       {"waitpress R", "R+", "R-", "."},
       {"drag R+L", "drag R+L", "accept", idle}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 2; ++i) {
      SetTrigger(i, c.held_at_activation && i == 1);
      hand(i) = ScriptedHand{.state = hand(i).state};
    }
    Frames();
    RecordingTool& tool = StartBox();
    tool.stop_after_release = c.stop_after_release;
    tool.continues_left = c.continues;
    tool.drag_click_both = c.drag_click_both;
    std::vector<std::string> got;
    for (const std::string& step : c.script) {
      const double seconds = Apply(step, tool);
      Frames(1, seconds);
      std::string frame;
      for (const std::string& call : tool.calls) frame += (frame.empty() ? "" : ",") + call;
      got.push_back(frame);
      tool.calls.clear();
    }
    EXPECT_EQ(got, c.expected);
    for (ToolSelectionUI* box : engine().FindComponentsOfType<ToolSelectionUI>(true)) box->node().Destroy();
    Frames();
    ResetToolStatics();
  }
}

// A tool whose accept fails (a cell taken meanwhile) loses its use once,
// logged with its trace, and the frame's bookkeeping still runs: the next
// press begins a new use as if nothing had happened.
TEST_F(ClickMachine, AThrowingAcceptIsLoggedTheUseCancelledOnceAndTheFrameFinished) {
  RecordingTool& tool = StartBox();
  tool.throw_in_accept = true;
  for (const char* step : {"R+", "R-"}) {
    Apply(step, tool);
    Frames();
  }
  EXPECT_EQ(tool.calls, (std::vector<std::string>{"hover L", "hover R", "accept", "cancel"}));
  const std::vector<std::string> errors = TakeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("CellTakenError"), std::string::npos) << errors[0];
  EXPECT_EQ(ToolBase::clicking_status, ToolBase::kIdle);
  EXPECT_EQ(ToolBase::follow_tb.get(), nullptr);
  ASSERT_TRUE(ToolBase::overlays);
  EXPECT_EQ(ToolBase::overlays->current(), -1) << "the overlay pool's frame ended";
  EXPECT_EQ(ToolBase::pressing_status & 3, 0) << "both triggers seen released";

  tool.calls.clear();
  tool.throw_in_accept = false;
  for (const char* step : {"R+", ".", "R-"}) {
    Apply(step, tool);
    Frames();
  }
  EXPECT_EQ(tool.calls, (std::vector<std::string>{"hover L", "hover R", "drag R+L", "accept"}));
}

}  // namespace
}  // namespace quillmar
