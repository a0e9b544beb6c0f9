// The hint templates of data/OmbrellUI: a hint set on a controller appears
// beside it, after the delay, with its text in the template's label.

#include <cstdlib>
#include <filesystem>

#include "engine/ui/label.h"
#include "engine/ui/ui_components.h"
#include "ombrellui/vr_fixture.h"

namespace quillmar::testing {
namespace {

class ControllerHintsTest : public VrTest {
 protected:
  EngineOptions Options() override { return WithGameData(EngineTest::Options()); }
  void SetUp() override {
    ui::RegisterUiComponents(engine().component_types());
    VrTest::SetUp();
  }

  // The text shown by a hint, or "(none)" when its node is not there.
  static std::string Shown(const Controller::Hint& hint) {
    SceneNode* node = hint.gobj.get();
    if (!node) return "(none)";
    std::vector<ui::Label*> labels = node->GetComponentsInChildren<ui::Label>();
    return labels.empty() ? "(no label)" : labels.front()->text;
  }
};

TEST_F(ControllerHintsTest, TheTemplatesLabelShowsTheHintText) {
  RunFrames(1);
  controller(0).SetControllerHints("Grab", "Move", "", "Scroll", "Menu", nullptr);
  controller(1).SetControllerHints("Place", "", "", "", "", nullptr);
  RunFrames(7);  // within the delay
  EXPECT_EQ(Shown(controller(0).triggerHint), "(none)");
  RunFrames(1);
  EXPECT_EQ(Shown(controller(0).triggerHint), "Grab");
  EXPECT_EQ(Shown(controller(0).gripHint), "Move");
  EXPECT_EQ(Shown(controller(0).touchpadTouchedHint), "(none)");
  EXPECT_EQ(Shown(controller(0).touchpadPressedHint), "Scroll");
  EXPECT_EQ(Shown(controller(0).menuHint), "Menu");
  EXPECT_EQ(Shown(controller(1).triggerHint), "Place");
  EXPECT_THAT(Errors(), ::testing::IsEmpty());

  // Each hand takes its own side's template, as a child of the hand.
  SceneNode& left = *controller(0).triggerHint.gobj;
  SceneNode& right = *controller(1).triggerHint.gobj;
  EXPECT_EQ(left.parent(), &controller(0).node());
  EXPECT_EQ(left.name(), "HintTrigger");
  EXPECT_LT(left.local_position().x, 0);
  EXPECT_GT(right.local_position().x, 0);

  // A new text goes into the label that is up; an empty one takes it down.
  controller(0).SetControllerHints("Drop", "", "", "Scroll", "Menu", nullptr);
  RunFrames(1);
  EXPECT_EQ(Shown(controller(0).triggerHint), "Drop");
  EXPECT_EQ(&*controller(0).triggerHint.gobj, &left) << "the same node, relabelled";
  EXPECT_EQ(Shown(controller(0).gripHint), "(none)");
}

// Every model of the hint table has its templates: all five hints of both
// hands come up with their text and nothing is missing.
TEST_F(ControllerHintsTest, EveryControllerModelHasItsHintTemplates) {
  for (ControllerModel model : {ControllerModel::HTCVive, ControllerModel::OculusTouch, ControllerModel::Knuckles,
                                ControllerModel::PicoNeo3, ControllerModel::Other}) {
    for (int i = 0; i < 2; ++i) {
      hand(i).model = model;
      controller(i).SetControllerHints("", "", "", "", "", nullptr);
    }
    RunFrames(1);
    for (int i = 0; i < 2; ++i) controller(i).SetControllerHints("T", "G", "Touch", "Press", "M", nullptr);
    RunFrames(9);
    for (int i = 0; i < 2; ++i) {
      const Controller& c = controller(i);
      const std::string where = std::to_string(static_cast<int>(model)) + " hand " + std::to_string(i);
      EXPECT_EQ(Shown(c.triggerHint), "T") << where;
      EXPECT_EQ(Shown(c.gripHint), "G") << where;
      EXPECT_EQ(Shown(c.touchpadTouchedHint), "Touch") << where;
      EXPECT_EQ(Shown(c.touchpadPressedHint), "Press") << where;
      EXPECT_EQ(Shown(c.menuHint), "M") << where;
    }
  }
  EXPECT_THAT(Errors(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace quillmar::testing
