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
  void SetUp() override {
    Ombrell::ResetForTests();
    Ombrell::SetEngine(engine());
  }
  void TearDown() override { Ombrell::ResetForTests(); }
  OmbrellVRManager& Choose(VrChoice choice, bool display) {
    Ombrell::SetManagerFactory(MakeVrManagerFactory(choice, display));
    return Ombrell::GetOmbrellVRManager();
  }
};

TEST_F(VrFactoryTest, WithoutAHeadsetTheDisplayDecides) {
  EXPECT_NE(dynamic_cast<DesktopVRManager*>(&Choose({}, true)), nullptr);
  Ombrell::ResetForTests();
  Ombrell::SetEngine(engine());
  EXPECT_NE(dynamic_cast<Ombrell_MissingManager*>(&Choose({}, false)), nullptr);
}

TEST_F(VrFactoryTest, AForcedHeadsetThatDoesNotAnswerLeavesTheMessage) {
  EXPECT_NE(dynamic_cast<Ombrell_MissingManager*>(&Choose({VrChoice::Kind::OpenXr, {}}, true)), nullptr);
  EXPECT_TRUE(Ombrell::GetStartupErrorMessage().has_value());
}

TEST_F(VrFactoryTest, AScriptFileDrivesTheControllers) {
  const auto path = std::filesystem::path(::testing::TempDir()) / "vr_choice_script.txt";
  std::ofstream(path) << "move right to 0 1 1 over 2\npress right grip\nhold 1\n";
  auto* manager = dynamic_cast<ScriptedVRManager*>(&Choose({VrChoice::Kind::Script, path}, false));
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(Ombrell::GetControllers().size(), 2u);
  RunFrames(3);
  EXPECT_TRUE(Ombrell::GetControllers()[1]->gripPressed());
  EXPECT_THAT(Ombrell::GetControllers()[1]->position(), Near(Vec3(0, 1, 1)));

  Ombrell::ResetForTests();
  Ombrell::SetEngine(engine());
  std::ofstream(path) << "press right nose\n";
  EXPECT_NE(dynamic_cast<Ombrell_MissingManager*>(&Choose({VrChoice::Kind::Script, path}, false)), nullptr);
  EXPECT_THAT(Errors().back(), HasSubstr("line 1: unknown button \"nose\""));
}

}  // namespace
}  // namespace quillmar::testing
