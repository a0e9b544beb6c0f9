/*
 * Checks the headset manager where no headset is needed: two static helpers are run over tables of
 * inputs, and start-up is tried with no runtime to be found. The fixture clears Ombrell's shared
 * state before and after its test, so a manager picked in one test cannot carry over into another.
 */
#include "ombrellui/missing_manager.h"
#include "ombrellui/openxr_manager.h"
#include "ombrellui/vr_fixture.h"

namespace quillmar::testing {
namespace {

TEST(OpenXrManagerTest, DeviceNamesOfTheVendorInEitherSpelling) {
  struct Case {
    const char* name;
    bool supported;
  };
  // Upper and lower case match alike, and an empty name is refused.
  for (const Case& c : {Case{"Oculus Quest2", true}, Case{"Meta Quest 3", true}, Case{"OCULUS RIFT S", true},
                        Case{"Valve Index", false}, Case{"", false}}) {
    EXPECT_EQ(Ombrell_OculusVRManager::IsSupportedDeviceName(c.name), c.supported) << c.name;
  }
}

TEST(OpenXrManagerTest, HapticStrengthComesFromTheRequestedLength) {
  struct Case {
    int micro_seconds;
    float amplitude;
  };
  // Strength grows in proportion up to 800, so 200 / 800 gives 0.25 and 500 / 800 gives 0.625.
  // Longer requests stay at 1, while zero and negative ones give 0.
  for (const Case& c : {Case{200, 0.25f}, Case{500, 0.625f}, Case{800, 1}, Case{5000, 1}, Case{0, 0}, Case{-10, 0}}) {
    EXPECT_FLOAT_EQ(Ombrell_OculusVRManager::HapticAmplitude(c.micro_seconds), c.amplitude) << c.micro_seconds;
  }
  EXPECT_DOUBLE_EQ(Ombrell_OculusVRManager::kHapticSeconds, 0.02);
}

class OpenXrFallbackTest : public EngineTest {
 protected:
  void SetUp() override {
    Ombrell::ResetForTests();
    Ombrell::SetEngine(engine());
  }
  void TearDown() override { Ombrell::ResetForTests(); }
};

// Without an OpenXR runtime the attempt says so and nothing is logged as an
// error, and Ombrell falls back to the missing-headset manager.
TEST_F(OpenXrFallbackTest, WithoutARuntimeTheHeadsetIsQuietlyAbsent) {
  const NoOpenXrRuntime no_runtime;
  Ombrell_OculusVRManager::Attempt attempt;
  EXPECT_EQ(Ombrell_OculusVRManager::TryCreate(engine(), &attempt), nullptr);
  EXPECT_EQ(attempt.outcome, Ombrell_OculusVRManager::Outcome::NoRuntime) << attempt.detail;
  EXPECT_NE(dynamic_cast<Ombrell_MissingManager*>(&Ombrell::GetOmbrellVRManager()), nullptr);
  EXPECT_TRUE(Ombrell::GetControllers().empty());
  RunFrames(2);
  EXPECT_TRUE(Errors().empty());
}

}  // namespace
}  // namespace quillmar::testing
