/*
 * Checks how the words after --vr become a choice, and which VR manager a factory made from that
 * choice delivers. The parser cases need no engine; the others share a fixture that installs a
 * factory in the library and then asks the library for its manager. The library's state is static
 * and outlives a test, so it is reset around each of those tests, and again within a test before a
 * second choice.
 */
#include <filesystem>
#include <fstream>

#include "ombrellui/desktop_simulator.h"
#include "ombrellui/missing_manager.h"
#include "ombrellui/vr_choice.h"
#include "ombrellui/vr_fixture.h"

namespace quillmar::testing {
namespace {

using ::testing::HasSubstr;

TEST(VrChoiceTest, TheWordsAfterTheFlag) {
  std::string error;
  EXPECT_EQ(ParseVrChoice({"openxr"}, &error)->kind, VrChoice::Kind::OpenXr);
  EXPECT_EQ(ParseVrChoice({"desktop"}, &error)->kind, VrChoice::Kind::Desktop);
  EXPECT_EQ(ParseVrChoice({"none"}, &error)->kind, VrChoice::Kind::None);
  const auto script = ParseVrChoice({"script", "demo.txt"}, &error);
  ASSERT_TRUE(script);
  EXPECT_EQ(script->script, "demo.txt");
  struct Case {
    std::vector<std::string> words;
    const char* message;
  };
  for (const Case& c : {Case{{}, "needs"}, Case{{"script"}, "one script file"}, Case{{"vive"}, "unknown --vr choice"},
                        Case{{"none", "x"}, "takes nothing more"}}) {
    EXPECT_FALSE(ParseVrChoice(c.words, &error));
    EXPECT_THAT(error, HasSubstr(c.message));
  }
}

class VrFactoryTest : public EngineTest {
 protected:
  // Unlike VrTest, this sets no manager, so that the factory given to Choose decides it.
  void SetUp() override {
    Ombrell::ResetForTests();
    Ombrell::SetEngine(engine());
  }
  void TearDown() override { Ombrell::ResetForTests(); }
  // The factory has to be installed before the manager is asked for. To choose again, a test first
  // resets the library and sets the engine anew.
  OmbrellVRManager& Choose(VrChoice choice, bool display) {
    Ombrell::SetManagerFactory(MakeVrManagerFactory(choice, display));
    return Ombrell::GetOmbrellVRManager();
  }
};

// The simulator is the choice on a desktop without a headset; the missing
// manager only where there is no display either.
TEST_F(VrFactoryTest, WithoutAHeadsetTheDisplayDecides) {
  // Has to outlive both choices: on a machine with an active OpenXR runtime the default choice
  // could otherwise find a headset.
  const NoOpenXrRuntime no_runtime;
  EXPECT_NE(dynamic_cast<DesktopVRManager*>(&Choose({}, true)), nullptr);
  Ombrell::ResetForTests();
  Ombrell::SetEngine(engine());
  EXPECT_NE(dynamic_cast<Ombrell_MissingManager*>(&Choose({}, false)), nullptr);
}

TEST_F(VrFactoryTest, AForcedHeadsetThatDoesNotAnswerLeavesTheMessage) {
  const NoOpenXrRuntime no_runtime;
  // A display is present here, yet a forced openxr does not fall back to the simulator as the
  // default choice does.
  EXPECT_NE(dynamic_cast<Ombrell_MissingManager*>(&Choose({VrChoice::Kind::OpenXr, {}}, true)), nullptr);
  EXPECT_TRUE(Ombrell::GetStartupErrorMessage().has_value());
}

// "--vr none" is the missing manager exactly, display or not: its message,
// its "MissingVR" head and rig, no cameras, no controllers; trackers can
// still be registered and frames run.
TEST_F(VrFactoryTest, NoneIsTheMissingManagerExactly) {
  for (const bool display : {true, false}) {
    SCOPED_TRACE(display ? "with a display" : "without a display");
    Ombrell::ResetForTests();
    Ombrell::SetEngine(engine());
    OmbrellVRManager& manager = Choose({VrChoice::Kind::None, {}}, display);
    ASSERT_NE(dynamic_cast<Ombrell_MissingManager*>(&manager), nullptr);
    EXPECT_EQ(Ombrell::GetStartupErrorMessage(),
              "No compatible VR headset detected.\n\nConnect it now and restart this program to try again.");
    EXPECT_EQ(Ombrell::GetHeadTransform()->name(), "MissingVR");
    EXPECT_EQ(Ombrell::GetHeadTransform(), Ombrell::GetCameraRigTransform());
    EXPECT_TRUE(Ombrell::GetAllCameras().empty());
    EXPECT_TRUE(Ombrell::GetControllers().empty());
    Vec2 size;
    EXPECT_FALSE(Ombrell::TryGetPlayAreaSize(size));
    Target& target = engine().CreateNode("t").AddComponent<Target>();
    int updates = 0;
    Controller::GlobalTracker(target).onControllersUpdate.Add([&](std::span<Controller* const>) { ++updates; });
    RunFrames(2);
    EXPECT_EQ(updates, 0) << "no controllers, no update";
    EXPECT_TRUE(Errors().empty());
    // The next turn runs on the same engine, and this target's handler refers to this turn's
    // counter, so the target goes first.
    target.node().Destroy();
  }
}

TEST_F(VrFactoryTest, AScriptFileDrivesTheControllers) {
  const auto path = std::filesystem::path(::testing::TempDir()) / "vr_choice_script.txt";
  // The temporary stream closes at the end of the statement, so the script is fully written before
  // the factory reads it.
  std::ofstream(path) << "move right to 0 1 1 over 2\npress right grip\nhold 1\n";
  auto* manager = dynamic_cast<ScriptedVRManager*>(&Choose({VrChoice::Kind::Script, path}, false));
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(Ombrell::GetControllers().size(), 2u);
  RunFrames(3);
  // The script's "right" is controller 1; three frames are enough for the move over 2 and the
  // press after it.
  EXPECT_TRUE(Ombrell::GetControllers()[1]->gripPressed());
  EXPECT_THAT(Ombrell::GetControllers()[1]->position(), Near(Vec3(0, 1, 1)));

  Ombrell::ResetForTests();
  Ombrell::SetEngine(engine());
  // One bad line refuses the whole script: the missing manager takes over, and the error names the
  // line and the word.
  std::ofstream(path) << "press right nose\n";
  EXPECT_NE(dynamic_cast<Ombrell_MissingManager*>(&Choose({VrChoice::Kind::Script, path}, false)), nullptr);
  EXPECT_THAT(Errors().back(), HasSubstr("line 1: unknown button \"nose\""));
}

}  // namespace
}  // namespace quillmar::testing
