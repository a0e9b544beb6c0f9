// The controllers' look with scripted hands and real materials: the Vive
// wand's touchpad follows the tools' icon, the scroll wheel shows only for
// scrolling, other models keep their look, a wand without its body waits;
// and the flickering lamp's timings.

#include <gtest/gtest.h>

#include <deque>

#include "game/blinking_light.h"
#include "game/customize_controller.h"
#include "ombrellui/dialog_fixture.h"
#include "ombrellui/simple_controller_model.h"
#include "tools/grayed_materials.h"

namespace quillmar::testing {
namespace {

// Gives hand 0 a Vive wand and each button look a material of its own, so a test can tell by
// pointer which one a part shows. Tests set icon, run a frame and then read the model's parts.
class ControllerLookTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    hand(0).model = ControllerModel::HTCVive;
    auto& look = CustomizeController::look();
    look.trackpadDefaultMaterial = Fresh();
    look.cancelButtonMaterial = Fresh();
    look.runButtonMaterial = Fresh();
    look.runFastButtonMaterial = Fresh();
    look.pauseButtonMaterial = Fresh();
    // The hook captures the fixture and reads icon at each call, so a test can change it between
    // frames. Hand 1 gets Plain whatever icon holds.
    CustomizeController::touchpad_icon() = [this](const Controller& c) {
      return c.index() == 0 ? icon : ETouchpadHighlight::Plain;
    };
  }
  void TearDown() override {
    // The looks and the hook are reached through static functions and refer to this fixture and
    // its renderer's materials, so they are reset before the base class is torn down.
    CustomizeController::ResetForTests();
    DialogTest::TearDown();
  }

  // A material of its own, told apart from the others by its address.
  std::shared_ptr<const Material> Fresh() { return renderer_->NewMaterial("standard"); }
  // Gives the first material of a model part, or of the Model node itself when the part is not
  // found. It is null when there is no model; a node that is found must have a renderer with at
  // least one material.
  const Material* Shown(int index, const std::string& part) {
    SceneNode* node = controller(index).node().Find("Model/" + part);
    if (!node) node = controller(index).node().Find("Model");
    return node ? node->GetComponent<MeshRendererComponent>()->materials.at(0).get() : nullptr;
  }
  // Reads the part's own flag, not whether its parents are active. The part must exist.
  bool Active(const std::string& part) { return controller(0).node().Find("Model/" + part)->active_self(); }

  ETouchpadHighlight icon = ETouchpadHighlight::Plain;
};

TEST_F(ControllerLookTest, TheViveTouchpadShowsTheToolsIcon) {
  ASSERT_NE(AddSimpleControllerModel(engine(), controller(0).node(), ControllerModel::HTCVive, 0), nullptr);
  ASSERT_NE(AddSimpleControllerModel(engine(), controller(1).node(), ControllerModel::OculusTouch, 1), nullptr);
  // Taken before StartControllers, so the later comparison shows that the start left this model
  // alone.
  const Material* oculus_look = Shown(1, "");
  CustomizeController::StartControllers(engine());
  Frames(1);
  const Material* custom = CustomizeController::viveCustomMaterial().get();
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(Shown(0, "body"), custom);
  // The grip takes the trackpad's default material, not the custom one the body gets.
  EXPECT_EQ(Shown(0, "lgrip"), CustomizeController::look().trackpadDefaultMaterial.get());
  EXPECT_EQ(Shown(1, ""), oculus_look) << "other models keep their own look";

  const auto& look = CustomizeController::look();
  struct Row {
    ETouchpadHighlight icon;
    const Material* trackpad;
    // When true, the wheel and the cut trackpad are shown and the whole trackpad is hidden; when
    // false, the reverse. Plain follows ScrollWheel in the table, so the last row also checks that
    // the whole trackpad comes back.
    bool scroll_wheel;
  } rows[] = {
      {ETouchpadHighlight::Cancel, look.cancelButtonMaterial.get(), false},
      {ETouchpadHighlight::MenuIcon, look.trackpadDefaultMaterial.get(), false},
      {ETouchpadHighlight::RunIcon, look.runButtonMaterial.get(), false},
      {ETouchpadHighlight::RunFastIcon, look.runFastButtonMaterial.get(), false},
      {ETouchpadHighlight::PauseIcon, look.pauseButtonMaterial.get(), false},
      {ETouchpadHighlight::ScrollWheel, custom, true},
      {ETouchpadHighlight::Plain, custom, false},
  };
  for (const Row& row : rows) {
    icon = row.icon;
    Frames(1);
    const int n = static_cast<int>(row.icon);
    EXPECT_EQ(Shown(0, "trackpad"), row.trackpad) << n;
    EXPECT_EQ(Active("scroll_wheel"), row.scroll_wheel) << n;
    EXPECT_EQ(Active("trackpad_scroll_cut"), row.scroll_wheel) << n;
    EXPECT_EQ(Active("trackpad"), !row.scroll_wheel) << n;
  }

  CustomizeController::SetControllersColor(Color(0.2f, 0.4f, 0.6f, 1));
  // The material is recoloured in place, so the pointer taken earlier still names the one the wand
  // shows.
  EXPECT_EQ(custom->color(), Color(0.2f, 0.4f, 0.6f, 1));
  // The back colour is a quarter of the given one, 0.2 becoming 0.05, with alpha left at 1. A
  // property that was never set reads as -1 and fails both checks.
  const Vec4 back = custom->properties().GetVector(CustomizeController::kBackColor).value_or(Vec4(-1));
  EXPECT_NEAR(back.x, 0.05f, 1e-5f);
  EXPECT_NEAR(back.w, 1.0f, 1e-5f);
}

TEST_F(ControllerLookTest, AWandWithoutItsBodyWaitsUntilItHasOne) {
  // A bare Model node stands for a wand whose parts have not arrived: it counts as NotReady and no
  // custom material is made yet.
  controller(0).node().CreateChild("Model");
  CustomizeController::StartControllers(engine());
  Frames(2);
  EXPECT_EQ(CustomizeController::controllers_model().at(0).controller_model, ControllerModel::NotReady);
  EXPECT_EQ(CustomizeController::viveCustomMaterial(), nullptr);
  controller(0).node().Find("Model")->Destroy();
  // StartControllers is not called again from here on, so it is the work done in each frame that
  // must notice the new body.
  Frames(1);
  AddSimpleControllerModel(engine(), controller(0).node(), ControllerModel::HTCVive, 0);
  Frames(1);
  EXPECT_EQ(CustomizeController::controllers_model().at(0).controller_model, ControllerModel::HTCVive);
  EXPECT_EQ(Shown(0, "body"), CustomizeController::viveCustomMaterial().get());
}

TEST_F(ControllerLookTest, TheLampFlickersBetweenWhiteAndItsOwnColour) {
  Lighting lighting;
  lighting.light_color = Color(0.2f, 0.4f, 0.6f, 1);
  auto& lamp = engine().CreateNode("Lamp").AddComponent<BlinkingLight>();
  lamp.lighting = &lighting;
  // White 0.5 s, then half way for 0.1 s, then white 1 s.
  std::deque<float> draws = {0.5f, 0.5f, 0.1f, 1.0f, 0.0f, 0.05f};
  std::vector<std::pair<float, float>> ranges;
  // Records each range asked for and hands out the next prepared draw. The frames run below must
  // not need more than the six draws, since front() on an empty deque is undefined.
  lamp.random = [&](float lo, float hi) {
    ranges.emplace_back(lo, hi);
    const float r = draws.front();
    draws.pop_front();
    return r;
  };
  Frames(1);
  EXPECT_EQ(lighting.light_color, Color(1, 1, 1, 1));
  Frames(24);  // 0.5 s
  EXPECT_EQ(lighting.light_color, Color(1, 1, 1, 1));
  Frames(2);
  // A mix of 0.5 is half way to white: 0.2 becomes 0.6, 0.4 becomes 0.7 and 0.6 becomes 0.8.
  EXPECT_EQ(lighting.light_color, Color(0.6f, 0.7f, 0.8f, 1));
  Frames(5);
  EXPECT_EQ(lighting.light_color, Color(1, 1, 1, 1));
  ASSERT_GE(ranges.size(), 4u);
  EXPECT_EQ(ranges[0], std::make_pair(BlinkingLight::kOnMin, BlinkingLight::kOnMax));
  EXPECT_EQ(ranges[1], std::make_pair(0.0f, 1.0f));
  EXPECT_EQ(ranges[2], std::make_pair(BlinkingLight::kFlickerMin, BlinkingLight::kFlickerMax));
}

TEST_F(ControllerLookTest, GrayingReusesItsTwinsAndIsUndoneExactly) {
  auto shared = renderer_->NewMaterial("standard");
  shared->set_color(Color(1, 0, 0, 1));
  const std::shared_ptr<const Material> own = Fresh();
  SceneNode& entry = engine().CreateNode("Entry");
  std::vector<MeshRendererComponent*> renderers;
  for (const char* name : {"a", "b", "c"}) {
    SceneNode& part = entry.CreateChild(name);
    renderers.push_back(&part.AddComponent<MeshRendererComponent>());
  }
  renderers[0]->materials = {shared};
  // The two materials overlap across the renderers, so the test can see whether a twin is made per
  // material or per renderer.
  renderers[1]->materials = {shared, own};
  renderers[2]->node().SetActive(false);  // hidden parts too
  renderers[2]->materials = {own};

  ColorizePointer::SetGrayedOutMaterials(entry, true);
  // Kept as a bare address to compare with later: greying again, or after an undo, must give this
  // same object.
  const Material* twin = renderers[0]->materials[0].get();
  ASSERT_TRUE(ColorizePointer::IsGrayedTwin(twin));
  EXPECT_EQ(renderers[1]->materials[0].get(), twin) << "one twin per material";
  EXPECT_TRUE(ColorizePointer::IsGrayedTwin(renderers[2]->materials[0].get()));
  // The values fit a fifth of the colour plus 0.4: red 1 gives 0.6, the zero channels give 0.4,
  // and alpha stays 1.
  EXPECT_EQ(twin->color(), Color(0.6f, 0.4f, 0.4f, 1));
  // Greying twice must not make a twin of the twin, or one undo would no longer lead back to the
  // original.
  ColorizePointer::SetGrayedOutMaterials(entry, true);
  EXPECT_EQ(renderers[0]->materials[0].get(), twin) << "a twin is not greyed again";

  ColorizePointer::SetGrayedOutMaterials(entry, false);
  // Compares pointers: the original material objects return, not copies with equal values.
  EXPECT_EQ(renderers[0]->materials[0], shared);
  EXPECT_EQ(renderers[1]->materials[1], own);
  EXPECT_EQ(renderers[2]->materials[0], own);
  ColorizePointer::SetGrayedOutMaterials(entry, true);
  EXPECT_EQ(renderers[0]->materials[0].get(), twin) << "greyed again: the same twin";
  ColorizePointer::ResetForTests();
}

}  // namespace
}  // namespace quillmar::testing
