/*
 * Checks sound effects by listening to them: a stage mixes its sound into memory, Run advances the
 * game in fixed frames, and Take hands over the mixed samples, whose loudness Rms measures per
 * channel. The expectations are about levels within time windows, not about exact samples. Window
 * times count from the start of the samples taken, so what was mixed earlier has to be taken
 * first. Log messages other than plain ones are collected alongside, which lets a test also
 * require that nothing was complained about.
 */
#include "world/sound_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "engine/log.h"
#include "world/factory_stage.h"
#include "world/stage_fixture.h"
#include "levels/settings.h"

namespace quillmar {
namespace {

constexpr double kFrame = 0.05;

struct Levels {
  double left = 0, right = 0;
  double both() const { return std::hypot(left, right); }
};

// Root mean square of each channel of a stereo mix.
Levels Rms(const std::vector<float>& stereo, size_t from_frame, size_t to_frame) {
  Levels levels;
  // Clamps the window to the samples that exist; stereo holds two floats per frame. An empty
  // window then returns silence instead of dividing by zero below.
  to_frame = std::min(to_frame, stereo.size() / 2);
  if (to_frame <= from_frame) return levels;
  for (size_t i = from_frame; i < to_frame; ++i) {
    levels.left += double(stereo[2 * i]) * stereo[2 * i];
    levels.right += double(stereo[2 * i + 1]) * stereo[2 * i + 1];
  }
  const double n = double(to_frame - from_frame);
  return {std::sqrt(levels.left / n), std::sqrt(levels.right / n)};
}

// A level on a stage whose sound is mixed into memory, heard from the
// origin looking along +z.
class SoundEffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    // Plain Log messages are left out, so a test that expects no messages is not disturbed by
    // ordinary output.
    listener_id_ = Log::AddListener([this](const LogMessage& message) {
      std::lock_guard lock(mutex_);
      if (message.type != LogType::Log) messages_.push_back(message.text);
    });
    stage_ = std::make_unique<FactoryStage>(SurfaceSize{64, 48}, DefaultResourcesDir(), AudioOutput::Loopback);
    // Without the loopback output there would be no samples to measure, so the test stops here.
    ASSERT_EQ(stage_->engine().audio().output(), AudioOutput::Loopback);
    stage_->Open(testing::FloorLevel(), std::make_shared<Model>(), "Blue");
    stage_->engine().CreateNode("head").AddComponent<AudioListener>();
    World::head = {Vec3(0), Vec3(0, 0, 1)};
    // Drops whatever was mixed while the stage opened, so that a test's first window starts at its
    // own first frame.
    Take();
  }
  void TearDown() override {
    // The stage goes first, while the listener and the members it writes to still exist.
    stage_.reset();
    Log::RemoveListener(listener_id_);
    Log::SetEcho(true);
  }

  SoundEffects& effects() { return stage_->sound_effects(); }
  int rate() { return stage_->engine().audio().sample_rate(); }
  size_t Frames(double seconds) { return static_cast<size_t>(seconds * rate()); }
  void Run(double seconds) {
    // The small slack keeps rounding in the summed t from adding a frame: 0.2 seconds is four
    // frames of 0.05.
    for (double t = 0; t < seconds - 1e-9; t += kFrame) stage_->engine().RunFrame(SecondsToTicks(kFrame));
  }
  std::vector<float> Take() { return stage_->engine().audio().TakeRendered(); }
  std::vector<std::string> Messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }

  std::unique_ptr<FactoryStage> stage_;

 private:
  LogListenerId listener_id_ = 0;
  // Guards messages_, which the log listener fills and Messages() copies out.
  std::mutex mutex_;
  std::vector<std::string> messages_;
};

TEST_F(SoundEffectsTest, EveryEffectOfACycleIsAShortAudibleSound) {
  for (const std::string_view name : FX_NAMES) {
    SCOPED_TRACE(std::string(name));
    ASSERT_TRUE(effects().Has(name));
    effects().Play2D(name);
    Run(1.5);
    const std::vector<float> mixed = Take();
    EXPECT_GT(Rms(mixed, 0, Frames(0.1)).both(), 0.02) << "heard at once";
    EXPECT_LT(Rms(mixed, Frames(1.0), Frames(1.5)).both(), 1e-4) << "over within a second";
    // One play makes one source, which stays in the list after it has gone quiet.
    ASSERT_EQ(effects().Sources(name).size(), 1u);
    EXPECT_FALSE(effects().Sources(name)[0]->playing());
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(SoundEffectsTest, AWeldInACycleIsHeardFromItsPlaceWhenTheCycleIsShown) {
  Run(0.2);
  EXPECT_LT(Rms(Take(), 0, Frames(0.2)).both(), 1e-6) << "a quiet factory";
  testing::HandGeometry cycle;
  cycle.geom->sound_effects = {{Vec3(4, 0, 0), Fx::Weld}};  // to the listener's right
  stage_->Show(cycle.geom, /*show_effects=*/true);
  stage_->world().PlayGeometrySounds(*cycle.geom);  // as the run loop does after each step
  Run(0.2);
  const Levels weld = Rms(Take(), 0, Frames(0.2));
  EXPECT_GT(weld.both(), 0.01);
  // Comparing the channels tests the placing; loudness alone would also pass for a sound in the
  // middle.
  EXPECT_GT(weld.right, 3 * weld.left) << "placed where it happened";
}

TEST_F(SoundEffectsTest, ADelayedEffectStartsAfterItsDelay) {
  effects().Play3D("Fx Output", Vec3(0, 0, 1), 0.0f, 0.3f);
  Run(0.6);
  const std::vector<float> mixed = Take();
  // The 50 frames left out on either side of 0.3 s allow for the start not falling on the exact
  // sample.
  EXPECT_LT(Rms(mixed, 0, Frames(0.3) - 50).both(), 1e-6);
  EXPECT_GT(Rms(mixed, Frames(0.3) + 50, Frames(0.45)).both(), 0.02);
}

TEST_F(SoundEffectsTest, AnUnknownNameIsLoggedAndPlaysNothing) {
  effects().Play2D("Fx Nothing");
  Run(0.2);
  EXPECT_LT(Rms(Take(), 0, Frames(0.2)).both(), 1e-6);
  EXPECT_TRUE(effects().Sources("Fx Nothing").empty());
  const std::vector<std::string> messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("\"Fx Nothing\""), std::string::npos) << messages[0];
}

TEST_F(SoundEffectsTest, EachNameHasAtMostTwelveSourcesReusedOnceQuiet) {
  effects().effects_volume = 0.5f;
  // No frame runs between these calls, so no source can finish and be reused: the last three
  // requests find all of them busy.
  for (int i = 0; i < SoundEffects::MAX_SFX + 3; ++i) effects().Play3D("Fx Weld", Vec3(0, 0, 1), 1.0f, 0.0f);
  const std::vector<SoundSource*> sources = effects().Sources("Fx Weld");
  ASSERT_EQ(sources.size(), static_cast<size_t>(SoundEffects::MAX_SFX)) << "the rest are dropped";
  for (SoundSource* source : sources) {
    EXPECT_TRUE(source->playing());
    EXPECT_FLOAT_EQ(source->volume, 0.8f * 0.5f) << "the template's volume times the player's";
  }
  Run(1.0);
  // After a second of frames the sources are quiet. Play2D draws on the same sources as Play3D, so
  // the count stays at the maximum.
  effects().Play2D("Fx Weld");
  EXPECT_EQ(effects().Sources("Fx Weld").size(), static_cast<size_t>(SoundEffects::MAX_SFX));
  EXPECT_TRUE(effects().Sources("Fx Weld")[0]->playing()) << "the first quiet one plays again";
  EXPECT_TRUE(Messages().empty()) << "dropping is silent";
}

}  // namespace
}  // namespace quillmar
