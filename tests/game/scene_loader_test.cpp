// The scene loader as the game meets it, headless with scripted hands: its
// one-shot actions, the music between scenes, the logo, the screen log, and
// the levels it opens.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/event_log.h"
#include "fake_runtime.h"
#include "game/controllers_dialog.h"
#include "game/game_fixture.h"
#include "game/scene_music.h"
#include "game/scene_setup.h"
#include "game/screen_log.h"
#include "game/play_level.h"
#include "ombrellui/openxr_manager.h"
#include "sim/blocks.h"

namespace quillmar {
namespace {

using testing::GameTest;

// ---------------------------------------------------------------- one-shot events

class SceneLoaderTest : public GameTest {};

// Actions are run in order at the next frame, and what they queue themselves is left for the frame
// after. One that throws is logged and does not keep the later ones from running.
TEST_F(SceneLoaderTest, OneShotEventsRunAtTheNextFrameInTheOrderQueuedFromAnyThread) {
  LoadScene("Bkgnd Red");
  Frame();  // the scene's own first actions (its music) are done
  std::vector<std::string> ran;
  SceneLoader::OneShotEvent([&] {
    ran.push_back("first");
    SceneLoader::OneShotEvent([&] { ran.push_back("queued while running"); });
  });
  std::thread other([&] { SceneLoader::OneShotEvent([&] { ran.push_back("from another thread"); }); });
  other.join();
  SceneLoader::OneShotEvent([] { throw std::runtime_error("a failing action"); });
  SceneLoader::OneShotEvent([&] { ran.push_back("after a failing one"); });
  EXPECT_TRUE(ran.empty()) << "nothing before the next frame";

  Frame();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "from another thread", "after a failing one"}));
  ASSERT_TRUE(Log::FirstError());
  EXPECT_EQ(Log::FirstError()->text, "std::runtime_error: a failing action");
  Frame();
  EXPECT_EQ(ran.back(), "queued while running");
}

// ---------------------------------------------------------------- music

// The music's volume, frame by frame, at time scale 0: the fades go by real
// time, which a paused game still has.
struct MusicTrace {
  struct Sample {
    double time;
    const AudioClip* clip;
    float volume;
  };
  std::vector<Sample> samples;

  // The first real time from `from` on at which `holds` is true.
  double FirstTime(double from, const std::function<bool(const Sample&)>& holds) const {
    // Samples are added in time order, so the first match is the earliest. A condition that is
    // never met gives -1, which no recorded time equals, so the checks on the result fail.
    for (const Sample& s : samples) {
      if (s.time >= from && holds(s)) return s.time;
    }
    return -1;
  }
};

// Each case lowers the music to a fifth, loads the next scene and records 100 frames of 0.05 s, 5
// s in all. The same clip rises again from where it is; another one needs a fade out, a silence
// and a fade in, about 2 s together.
TEST_F(SceneLoaderTest, TheMusicFadesBackInForTheSameClipAndSwitchesSlowlyToAnother) {
  struct Case {
    const char* what;
    const char* next_scene;
    bool restore_during_fade_out;  // a run ending, say, while the clips switch
    bool switches;
  };
  const Case cases[] = {
      {"the same clip", "Bkgnd Red", false, false},
      {"another clip", "Bkgnd Blue", false, true},
      {"another clip, with a fade in asked for during the switch", "Bkgnd Blue", true, true},
  };
  constexpr double kStep = 0.05;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before leaves the time scale at 0 and its own music playing, so both are put back
    // before the first scene is loaded.
    engine().set_time_scale(1);
    SceneMusic::ResetForTests();
    LoadScene("Bkgnd Red");
    Frame();
    ASSERT_NE(SceneMusic::source(), nullptr);
    const AudioClip* red = SceneMusic::source()->clip.get();
    ASSERT_NE(red, nullptr);
    const float full = SceneMusic::volume_max();
    EXPECT_EQ(SceneMusic::volume(), full) << "the first music starts at full volume";
    EXPECT_TRUE(SceneMusic::source()->playing());
    // A wrong product lowered it.
    SceneMusic::ReduceMusicVolume(0.2f);

    engine().set_time_scale(0);
    const double start = engine().clock().unscaled_time();
    engine().LoadScene(c.next_scene);
    MusicTrace trace;
    for (int i = 0; i < 100; ++i) {
      Frame(kStep);
      // Frame 10 is the eleventh: 0.55 s after the load, while the switch, from 0.05 s to about
      // 1.99 s, is still going on. The checks below expect the same timings as without it, so the
      // request must not cut the switch short.
      if (c.restore_during_fade_out && i == 10) SceneLoader::RestoreMusicVolume();
      trace.samples.push_back({engine().clock().unscaled_time() - start, SceneMusic::source()->clip.get(),
                               SceneMusic::volume()});
    }
    const float blue_full = SceneMusic::volume_max();
    if (!c.switches) {
      EXPECT_EQ(trace.samples.back().clip, red) << "the same source plays on";
      // A whole fade in takes 0.9 s. From 0.2 of full volume 0.8 of it is left, 0.72 s, and with
      // the one frame before the scene starts the volume is full at 0.77 s, give or take a frame
      // and a half.
      const double up = trace.FirstTime(0, [&](const auto& s) { return s.volume >= full; });
      EXPECT_NEAR(up, kStep + 0.8 * 0.9, 1.5 * kStep) << "from a fifth back to full in the rest of 0.9 s";
      continue;
    }
    // The scene starts one frame after the load: its music check then.
    const double check = kStep;
    const double silent = trace.FirstTime(0, [&](const auto& s) { return s.volume <= 0; });
    const double switched = trace.FirstTime(0, [&](const auto& s) { return s.clip != red; });
    const double up = trace.FirstTime(0, [&](const auto& s) { return s.clip != red && s.volume >= blue_full; });
    // A fade out from full volume takes 2.2 s, so from a fifth it takes 0.44 s. The clip changes
    // only after 0.6 s of silence, and from that moment the 0.9 s of the fade in count.
    EXPECT_NEAR(silent - check, 0.2 * 2.2, 1.5 * kStep) << "the fade out, from a fifth of full volume";
    EXPECT_NEAR(switched - silent, 0.6, 1.5 * kStep) << "silence between the clips";
    EXPECT_NEAR(up - switched, 0.9, 1.5 * kStep) << "the new clip fades in from silence";
    EXPECT_TRUE(SceneMusic::source()->playing());
  }
  engine().set_time_scale(1);
}

TEST_F(SceneLoaderTest, AFadeOutFromFullVolumeTakesTwoPointTwoSeconds) {
  LoadScene("Bkgnd Red");
  Frame();
  engine().set_time_scale(0);
  const double start = engine().clock().unscaled_time();
  engine().LoadScene("Bkgnd Night");
  MusicTrace trace;
  for (int i = 0; i < 40; ++i) {
    Frame(0.1);
    trace.samples.push_back({engine().clock().unscaled_time() - start, nullptr, SceneMusic::volume()});
  }
  // The 0.1 s taken off is the frame before the scene starts, and 0.15 s is one and a half of
  // these coarser steps. Forty frames cover 4 s, enough for the whole fade.
  EXPECT_NEAR(trace.FirstTime(0, [](const auto& s) { return s.volume <= 0; }) - 0.1, 2.2, 0.15);
  engine().set_time_scale(1);
}

TEST_F(SceneLoaderTest, AReducedVolumeStopsTheFadesInUntilItIsRestored) {
  LoadScene("Bkgnd Red");
  Frame();
  const float full = SceneMusic::volume_max();
  SceneLoader::ReduceMusicVolume(0.5f);
  EXPECT_TRUE(SceneMusic::forced_reduced());
  // Calls the check directly with the clip already playing, to ask for a fade in to full volume
  // while the reduction is in force.
  SceneMusic::Check(*SceneLoader::scene_loader(), SceneMusic::source()->clip, full);  // a fade in
  Frames(30);
  EXPECT_FLOAT_EQ(SceneMusic::volume(), 0.5f * full) << "a fade in stops at once while reduced";
  SceneLoader::ReduceMusicVolume(1);
  EXPECT_FALSE(SceneMusic::forced_reduced()) << "a full fraction is no reduction";
  SceneLoader::ReduceMusicVolume(0.3f);
  SceneLoader::RestoreMusicVolume();
  Frames(60);
  EXPECT_FLOAT_EQ(SceneMusic::volume(), full);
}

// ---------------------------------------------------------------- passthrough

// On the headset's stand-in runtime, whose passthrough the scene loader
// switches as each scene starts.
class PassthroughTest : public GameTest {
 protected:
  void SetUp() override {
    // The OpenXR loader takes its runtime from XR_RUNTIME_JSON, so the manifest and the variable
    // have to be in place before a manager is created. The process id in the name keeps test
    // processes running side by side from sharing a file.
    manifest_ = std::filesystem::path(::testing::TempDir()) / ("passthrough_runtime_" + std::to_string(getpid()) + ".json");
    std::ofstream(manifest_) << R"({"file_format_version": "1.0.0", "runtime": {"name": "Quillmar test runtime", )"
                             << R"("library_path": ")" << FAKE_OPENXR_RUNTIME_PATH << R"("}})";
    setenv("XR_RUNTIME_JSON", manifest_.c_str(), 1);
    fake_openxr::Reset();
    GameTest::SetUp();
  }
  void TearDown() override {
    // The opposite order of SetUp: the game is taken down while the variable and the manifest are
    // still there.
    GameTest::TearDown();
    unsetenv("XR_RUNTIME_JSON");
    std::filesystem::remove(manifest_);
  }
  std::unique_ptr<OmbrellVRManager> MakeManager() override {
    Ombrell_OculusVRManager::Attempt attempt;
    auto manager = Ombrell_OculusVRManager::TryCreate(engine(), &attempt);
    EXPECT_TRUE(manager) << attempt.detail;
    // The caller gets ownership; headset_ only observes, for passthrough_on, and stays null when
    // no manager could be made, which the test asserts first.
    headset_ = manager.get();
    return manager;
  }
  std::filesystem::path manifest_;
  Ombrell_OculusVRManager* headset_ = nullptr;
};

TEST_F(PassthroughTest, ThePassthroughIsOnFromOneHundredthOfTheLevel) {
  struct Case {
    float passthrough_volume;
    float alpha;
    bool on;
  };
  // The alpha is 1 minus the volume whether or not the passthrough is on: 0.005 gives 0.995 and
  // stays off, 0.01 gives 0.99 and is on.
  const Case cases[] = {{0.01f, 0.99f, true}, {0.0f, 1.0f, false}, {1.0f, 0.0f, true}, {0.005f, 0.995f, false}};
  ASSERT_NE(headset_, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.passthrough_volume);
    Level::GetLocalFile().passthrough_volume = c.passthrough_volume;
    LoadScene("Bkgnd Red");
    Frame();
    EXPECT_FLOAT_EQ(renderer().globals().GetFloat(SceneLoader::kPassthroughAlpha).value_or(-1), c.alpha);
    EXPECT_EQ(headset_->passthrough_on(), c.on);
  }
}

// ---------------------------------------------------------------- the logo

class LogoTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // The last entry is called when the logo is done; here it just counts, so the test can see
    // both that it has not come yet and that it came once.
    SceneLoader::Configure({&renderer(), DefaultResourcesDir(), [this] { ++after_logo_; }});
  }
  int after_logo_ = 0;
};

TEST_F(LogoTest, TheLogoStandsTwelveMetresAlongTheFlattenedGazeOrAlongForwardWhenThereIsNone) {
  struct Case {
    const char* what;
    Quat head;
    Vec3 direction;
  };
  // Turning 20° about x gives the forward (0, 0, 1) a negative y; flattening takes that away and
  // leaves straight ahead. Looking straight down leaves no horizontal part to normalise, so the
  // forward direction is expected instead.
  const Case cases[] = {
      {"looking ahead and a little down", glm::angleAxis(glm::radians(20.0f), Vec3(1, 0, 0)), Vec3(0, 0, 1)},
      {"looking right", glm::angleAxis(glm::radians(90.0f), Vec3(0, 1, 0)), Vec3(1, 0, 0)},
      {"looking straight down", glm::angleAxis(glm::radians(90.0f), Vec3(1, 0, 0)), Vec3(0, 0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    after_logo_ = 0;
    scripted().live.head_position = Vec3(0.5f, 1.6f, -1);
    scripted().live.head_rotation = c.head;
    LoadScene("Loading");
    SceneNode* logo = engine().FindNodeNamed("Logo");
    ASSERT_NE(logo, nullptr);
    Frame();
    EXPECT_FALSE(logo->active_self()) << "hidden until placed";
    Frames(5);
    ASSERT_TRUE(logo->active_self());
    // Twelve metres from the head along the direction and one metre below it: looking right from
    // (0.5, 1.6, -1) this is (12.5, 0.6, -1).
    const Vec3 expected = Vec3(0.5f, 1.6f, -1) + 12.0f * c.direction - Vec3(0, 1, 0);
    EXPECT_NEAR(glm::length(logo->position() - expected), 0, 1e-3f);
    EXPECT_NEAR(glm::dot(logo->forward(), c.direction), 1, 1e-4f) << "facing along the gaze";
    EXPECT_FALSE(std::isnan(logo->rotation().w));
    Frames(10);
    EXPECT_EQ(after_logo_, 0) << "shown for 0.2 seconds";
    Frames(4);
    EXPECT_EQ(after_logo_, 1);
  }
}

// ---------------------------------------------------------------- the screen log

TEST(ScreenLogText, OnlyErrorsAreShownAndTheKnownHarmlessMessagesAreNot) {
  struct Case {
    LogType type;
    const char* text;
    std::optional<std::string> shown;
  };
  // An Error or Assertion gets its kind put in front, while an Exception is shown as it is, its
  // text already naming the type. The last two rows differ in where the known text stands: at the
  // start it hides the message, further on it does not.
  const Case cases[] = {
      {LogType::Log, "plain", std::nullopt},
      {LogType::Warning, "no sound device", std::nullopt},
      {LogType::Error, "unknown background sky: Purple", "Error: unknown background sky: Purple"},
      {LogType::Assertion, "Assertion failed in GeometryUpdater", "Assertion: Assertion failed in GeometryUpdater"},
      {LogType::Exception, "std::runtime_error: bad", "std::runtime_error: bad"},
      {LogType::Error, "Screen position out of view frustum (screen pos 1, 2)", std::nullopt},
      {LogType::Exception, "Exception: No compatible VR headset detected", std::nullopt},
      {LogType::Error, "FMOD failed to initialize the output device.", std::nullopt},
      {LogType::Error, "<RI.Hid> Failed to create device file: 2", std::nullopt},
      {LogType::Error, "a message that merely mentions <RI.Hid> Failed to create device file", "Error: a message that merely mentions <RI.Hid> Failed to create device file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScreenLog::ShownText({c.type, c.text, {}}), c.shown) << c.text;
  }
}

class ScreenLogTest : public GameTest {};

TEST_F(ScreenLogTest, TheFirstErrorIsShownUntilATriggerClearsIt) {
  LoadScene("Bkgnd Red");  // the first loader starts the screen log
  Frame();
  Log::Warning("not shown");
  Log::Error("the first");
  std::thread([] { Log::Error("a later one, elsewhere"); }).join();
  EXPECT_EQ(ScreenLog::error_message(), "Error: the first");
  Frame();
  auto* panel = engine().FindNodeNamed("screen log")->GetComponent<ScreenLogPanel>();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->shown());

  // Held for two frames and let go, so that the error logged below is not cleared by a trigger
  // still pressed.
  scripted().live.hands[1].state.trigger_pressed = true;
  Frames(2);
  scripted().live.hands[1].state.trigger_pressed = false;
  EXPECT_EQ(ScreenLog::error_message(), std::nullopt) << "the trigger is its Clear";
  Frame();
  EXPECT_FALSE(panel->shown());
  Log::Error("the next one");
  Frame();
  EXPECT_EQ(ScreenLog::error_message(), "Error: the next one") << "after a clear, the next error shows";
}

// ---------------------------------------------------------------- opening levels

class LevelOpening : public GameTest {
 protected:
  // Reads a level from the end-to-end data beside the test data folder, which the environment
  // names or which is taken relative to the working directory. A failed read fails the test, and
  // an empty LevelFile is returned so that callers do not get null.
  static std::shared_ptr<LevelFile> ReadLevel(const std::string& name) {
    const char* root = std::getenv("QUILLMAR_TEST_DATA");
    auto opened = OpenPlayLevel(std::string(root != nullptr ? root : "tests/data") + "/../e2e/data/" + name, "", 1);
    auto* level = std::get_if<PlayLevel>(&opened);
    // The message after << is evaluated only when the check fails, and then `opened` does hold a
    // string; std::get would throw otherwise.
    EXPECT_TRUE(level) << std::get<std::string>(opened);
    return level ? level->level_file : std::make_shared<LevelFile>();
  }
  // Steps frames until the World is ready to show, five at most. The ASSERT leaves only this
  // method, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void ShowLevel() {
    for (int i = 0; i < 5 && !(World::current.get() && World::current->display_prepared()); ++i) Frame();
    ASSERT_TRUE(World::current.get() && World::current->display_prepared());
  }
};

TEST_F(LevelOpening, ALevelWithoutBlocksOpensOnTheStartingFloor) {
  LoadScene("Bkgnd Red");
  auto level = std::make_shared<LevelFile>();
  level->codename = "EMPTY";
  level->background = "Green";
  ASSERT_TRUE(SceneSetup::LoadLevel(level, 1, nullptr, /*level_editor=*/false));
  Frame();
  EXPECT_EQ(engine().current_scene().name(), "Bkgnd Green");
  ASSERT_NO_FATAL_FAILURE(ShowLevel());
  ASSERT_TRUE(World::model_base);
  // The level file has no blocks, so these 17 x 17 = 289 come from the floor laid for an empty
  // level, whose lowest cells are at y -1.
  EXPECT_EQ(World::model_base->blocks().size(), 17u * 17u);
  Int3 min, max;
  World::model_base->LocatePreviewBounds(min, max);
  EXPECT_EQ(min.y, -1);
  // The level's centre is a metre above the floor, a tenth of a metre a cell.
  const Vec3 centre = World::current->node().TransformPoint(World::model_base->LocateCenter());
  EXPECT_NEAR(glm::length(centre - Vec3(0, 1, 0)), 0, 1e-4f);
  EXPECT_FLOAT_EQ(World::current->node().local_scale().x, SceneSetup::kWorldScale);
}

TEST_F(LevelOpening, ALevelThatCannotBeDecodedIsLoggedAndTheOpenLevelStays) {
  LoadScene("Bkgnd Red");
  std::shared_ptr<LevelFile> good = ReadLevel("first_belts.jlv");
  ASSERT_TRUE(SceneSetup::LoadLevel(good, 1, nullptr, false));
  Frame();
  ASSERT_NO_FATAL_FAILURE(ShowLevel());
  const std::shared_ptr<Model> base = World::model_base;
  // Marks the open level as edited. If the failed load had closed it first, the edit would have
  // been saved: the Model would be unmodified again and the slot's file would exist, which the
  // checks below rule out.
  World::model->Modify(false);  // an edit not saved yet

  auto bad = std::make_shared<LevelFile>(*good);
  bad->codename = "BROKEN";
  bad->blocks = {0, 2000000000, 0, 0};  // a block far outside any level
  Log::ClearFirstError();
  EXPECT_FALSE(SceneSetup::LoadLevel(bad, 1, nullptr, false));
  ASSERT_TRUE(Log::FirstError());
  EXPECT_NE(Log::FirstError()->text.find("level BROKEN"), std::string::npos) << Log::FirstError()->text;
  EXPECT_EQ(World::level_file, good) << "the open level stays";
  EXPECT_EQ(World::model_base, base) << "with its own base";
  EXPECT_NE(World::model->modified(), Model::Modified::No) << "nothing saved";
  EXPECT_FALSE(std::filesystem::exists(Level::GetSolutionFileName(*good, 1)));
  Frame();
  EXPECT_EQ(engine().current_scene().name(), "Bkgnd Blue") << "the sky does not change";
}

}  // namespace
}  // namespace quillmar

namespace quillmar::testing {
namespace {

// In a level's scene nothing points until a panel is shown: the pointer
// comes with it, one for two panels, and goes once both are gone.
TEST_F(SceneLoaderTest, ThePanelsPointerComesWithThePanelsAndGoesWithThem) {
  LoadScene("Bkgnd Blue");
  Frames(2);
  scripted().live.hands[1].position = Vec3(0, 1.2f, -0.3f);
  EXPECT_EQ(ControllersDialog::Find(), nullptr) << "no laser while building";
  SceneNode* keyboard = SceneLoader::ShowPanel("templates/game/Settings Keyboard", Vec3(0, 1.2f, 0.5f), kIdentityQuat);
  ASSERT_NE(keyboard, nullptr);
  SceneNode* second = SceneLoader::ShowPanel("templates/game/Settings Keyboard", Vec3(0, 2, 0.5f), kIdentityQuat);
  ASSERT_NE(second, nullptr);
  Frames(2);
  ControllersDialog* pointer = ControllersDialog::Find();
  ASSERT_NE(pointer, nullptr);
  EXPECT_EQ(engine().FindComponentsOfType<ControllersDialog>().size(), 1u) << "one pointer for both panels";
  EXPECT_EQ(pointer->lasers().size(), 2u) << "a laser from each hand";
  EXPECT_NE(pointer->lineMaterial, nullptr);
  // The pointer belongs to the panels as a group: the first one's going leaves the same object in
  // place, and the last one's takes it away within two frames.
  keyboard->Destroy();
  Frames(2);
  EXPECT_EQ(ControllersDialog::Find(), pointer) << "the other panel keeps it";
  second->Destroy();
  Frames(2);
  EXPECT_EQ(ControllersDialog::Find(), nullptr) << "gone with its panels";
  EXPECT_EQ(SceneLoader::ShowPanel("templates/game/No Such Panel", Vec3(0), kIdentityQuat), nullptr);
  Frames(2);
  EXPECT_EQ(ControllersDialog::Find(), nullptr);
}

}  // namespace
}  // namespace quillmar::testing
