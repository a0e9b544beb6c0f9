#include <cmath>
#include <numbers>

#include "engine/audio_clip.h"
#include "engine/sound_source.h"
#include "engine_fixture.h"

namespace quillmar {
namespace {

using ::testing::HasSubstr;

// Clips and the loopback output share this rate, so one clip sample lasts one output sample frame.
// kRate / 10 is 4800, the sample frames of one 0.1 s engine frame, which is why the windows below
// are written in tenths.
constexpr int kRate = 48000;

// Makes a mono clip whose amplitude is a fraction of full scale: 0.5 peaks at about 16384. It must
// stay within 1, or the narrowing to int16_t no longer fits. At the default 1000 Hz a period is 48
// samples, so a window of 4800 holds exactly 100 periods and its RMS isn't skewed by a partial
// one.
std::shared_ptr<const AudioClip> Sine(double seconds, double amplitude, double frequency = 1000) {
  std::vector<int16_t> samples(static_cast<std::size_t>(seconds * kRate));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double value = amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / kRate);
    samples[i] = static_cast<int16_t>(std::lround(value * 32767));
  }
  return std::make_shared<AudioClip>("sine", kRate, 1, std::move(samples));
}

struct Levels {
  double left = 0;
  double right = 0;
};

// Root mean square of each channel over sample frames [from, to).
Levels Rms(const std::vector<float>& stereo, std::size_t from, std::size_t to) {
  // The samples are interleaved, left at 2 * i and right at 2 * i + 1. The range must not be
  // empty, since n would be 0, and `to` must not pass stereo.size() / 2, as nothing checks it.
  Levels levels;
  for (std::size_t i = from; i < to; ++i) {
    levels.left += double(stereo[2 * i]) * stereo[2 * i];
    levels.right += double(stereo[2 * i + 1]) * stereo[2 * i + 1];
  }
  const double n = double(to - from);
  return {std::sqrt(levels.left / n), std::sqrt(levels.right / n)};
}

class AudioTest : public testing::EngineTest {
 protected:
  EngineOptions Options() override {
    EngineOptions options = EngineTest::Options();
    options.audio.output = AudioOutput::Loopback;
    options.audio.loopback_sample_rate = kRate;
    // Read when the options are asked for, so a derived fixture has to set max_voices_ before the
    // engine is made.
    options.audio.max_voices = max_voices_;
    return options;
  }
  void SetUp() override {
    // The tests read their results from TakeRendered(), so a different output would make every
    // measurement below meaningless; stop here instead.
    ASSERT_EQ(engine().audio().output(), AudioOutput::Loopback);
    SceneNode& head = engine().CreateNode("Head");
    head.AddComponent<AudioListener>();
  }
  // `blend` runs from 0, heard the same wherever the source is, to 1, fully placed in space. The
  // node holds the component, so the returned reference is good only until that node is destroyed.
  // Nothing sounds until the caller calls Play().
  SoundSource& Source(Vec3 position, float blend, std::shared_ptr<const AudioClip> clip) {
    SceneNode& node = engine().CreateNode("source");
    node.set_position(position);
    SoundSource& source = node.AddComponent<SoundSource>();
    source.clip = std::move(clip);
    source.spatial_blend = blend;
    return source;
  }
  int max_voices_ = 32;
};

// A sine of amplitude a has an RMS of a / sqrt(2).
constexpr double kSineRms = 0.5 / std::numbers::sqrt2;

TEST_F(AudioTest, A3dSourceOnTheRightIsHeardOnTheRightAndFainterFarAway) {
  Source({2, 0, 0}, 1.0f, Sine(1.0, 0.5)).Play();
  RunFrames(5);
  const std::vector<float> mixed = engine().audio().TakeRendered();
  ASSERT_EQ(mixed.size(), 2u * kRate / 2);  // five frames of 0.1 s
  // Leaves out the first 0.1 s, so the onset of the sound doesn't count towards the level.
  const Levels levels = Rms(mixed, kRate / 10, kRate / 2);
  EXPECT_GT(levels.right, 4 * levels.left);
  // At 2 m with full volume up to 1 m the level halves; the right channel
  // carries nearly all of it.
  EXPECT_NEAR(std::hypot(levels.left, levels.right), kSineRms * 0.5, kSineRms * 0.05);
}

TEST_F(AudioTest, TheListenersTurnDecidesTheSide) {
  engine().FindNode("Head")->set_rotation(EulerDegrees({0, 180, 0}));  // facing -z: +x is left
  Source({2, 0, 0}, 1.0f, Sine(1.0, 0.5)).Play();
  RunFrames(3);
  const Levels levels = Rms(engine().audio().TakeRendered(), kRate / 10, 3 * kRate / 10);
  EXPECT_GT(levels.left, 4 * levels.right);
}

TEST_F(AudioTest, A2dSourceIsCentredAtItsVolumeWhereverItIs) {
  // At 50 m any distance falloff or panning would show at once; with blend 0 neither may apply,
  // leaving 0.3536 * 0.5, about 0.177, on each side.
  SoundSource& source = Source({50, 0, 0}, 0.0f, Sine(1.0, 0.5));
  source.volume = 0.5f;
  source.Play();
  RunFrames(3);
  const Levels levels = Rms(engine().audio().TakeRendered(), kRate / 10, 3 * kRate / 10);
  // Both sides carry the clip at the source's volume.
  EXPECT_NEAR(levels.left, kSineRms * 0.5, kSineRms * 0.01);
  EXPECT_NEAR(levels.right, kSineRms * 0.5, kSineRms * 0.01);
}

TEST_F(AudioTest, AHalfSpatialSourceMixesBoth) {
  // At 1 m distance takes nothing off yet, so the 3D half arrives whole and almost only on the
  // right. That gives about 0.177 on the left and up to twice that on the right, hence the factor
  // of 1.6.
  Source({1, 0, 0}, 0.5f, Sine(1.0, 0.5)).Play();
  RunFrames(3);
  const Levels levels = Rms(engine().audio().TakeRendered(), kRate / 10, 3 * kRate / 10);
  EXPECT_NEAR(levels.left, kSineRms * 0.5, kSineRms * 0.1);  // the 2D half only
  EXPECT_GT(levels.right, 1.6 * levels.left);                 // plus the 3D half
}

TEST_F(AudioTest, PlaysAfterADelayAndReportsPlayingUntilTheEnd) {
  SoundSource& source = Source({0, 0, 1}, 0.0f, Sine(0.2, 0.5));
  // The 0.2 s clip sounds from 0.3 s to 0.5 s. Two frames end at 0.2 s, still in the delay; seven
  // end at 0.7 s, well past the end.
  source.Play(0.3);
  EXPECT_TRUE(source.playing());  // waiting counts as playing
  RunFrames(2);
  EXPECT_TRUE(source.playing());
  RunFrames(5);
  EXPECT_FALSE(source.playing());
  const std::vector<float> mixed = engine().audio().TakeRendered();
  // The windows stop 10 or start 100 sample frames short of the edges at 14400 and 24000, so a
  // small shift in the start or end doesn't fail the test.
  const Levels before = Rms(mixed, 0, 3 * kRate / 10 - 10);
  const Levels during = Rms(mixed, 3 * kRate / 10 + 100, 5 * kRate / 10 - 100);
  const Levels after = Rms(mixed, 5 * kRate / 10 + 100, 7 * kRate / 10);
  EXPECT_LT(before.left, 1e-6);
  EXPECT_GT(during.left, 0.1);
  EXPECT_LT(after.left, 1e-6);
}

TEST_F(AudioTest, ALoopPlaysOnUntilStopped) {
  SoundSource& source = Source({0, 0, 1}, 0.0f, Sine(0.05, 0.5));
  source.loop = true;
  source.Play();
  RunFrames(5);
  EXPECT_TRUE(source.playing());
  // The clip is 0.05 s long, so sound in the fifth frame can only come from repeating it.
  const Levels late = Rms(engine().audio().TakeRendered(), 4 * kRate / 10, 5 * kRate / 10);
  EXPECT_GT(late.left, 0.1);
  source.Stop();
  EXPECT_FALSE(source.playing());
  RunFrames(1);
  // The earlier TakeRendered() has already taken the first five frames, so index 0 here is the
  // start of the frame after Stop().
  EXPECT_LT(Rms(engine().audio().TakeRendered(), 0, kRate / 10).left, 1e-6);
}

TEST_F(AudioTest, DisablingOrDestroyingASourceSilencesIt) {
  SoundSource& source = Source({0, 0, 1}, 0.0f, Sine(1.0, 0.5));
  source.Play();
  RunFrames(1);
  source.SetEnabled(false);
  EXPECT_FALSE(source.playing());
  source.SetEnabled(true);
  source.Play();
  // `source` must not be used after this, as its node is going away. The window below covers only
  // the last of the three frames, which gives the destruction one frame to take effect.
  source.node().Destroy();
  RunFrames(1);
  RunFrames(1);
  EXPECT_LT(Rms(engine().audio().TakeRendered(), 2 * kRate / 10, 3 * kRate / 10).left, 1e-6);
}

class OneVoiceAudioTest : public AudioTest {
 protected:
  // Works because the options are read after construction: a call from a base constructor would
  // neither reach the override nor see this value.
  OneVoiceAudioTest() { max_voices_ = 1; }
};

TEST_F(OneVoiceAudioTest, BeyondTheVoiceLimitTheLowerPriorityIsMuted) {
  SoundSource& low = Source({2, 0, 0}, 1.0f, Sine(1.0, 0.5));   // right
  SoundSource& high = Source({-2, 0, 0}, 1.0f, Sine(1.0, 0.5));  // left
  // The smaller number wins the voice. The losing source is started first, so starting order alone
  // can't explain the result.
  low.priority = 200;
  high.priority = 0;
  low.Play();
  high.Play();
  RunFrames(3);
  // The muted source still counts as playing; only its sound is missing.
  EXPECT_TRUE(low.playing());
  const Levels levels = Rms(engine().audio().TakeRendered(), kRate / 10, 3 * kRate / 10);
  EXPECT_GT(levels.left, 0.05);
  EXPECT_GT(levels.left, 10 * levels.right);
}

TEST(AudioDeviceTest, WithoutASoundCardTheNullDeviceStandsInWithAWarning) {
  Log::ResetForTests();
  Log::SetEcho(false);
  std::vector<std::string> warnings;
  std::mutex mutex;
  // The lock allows messages from other threads. The list is read without it only once the engine
  // is gone and the listener removed.
  const LogListenerId id = Log::AddListener([&](const LogMessage& message) {
    std::lock_guard lock(mutex);
    if (message.type == LogType::Warning) warnings.push_back(message.text);
  });
  EngineOptions options;
  options.audio.output = AudioOutput::Device;
  {
    Engine engine(options);
    if (engine.audio().output() == AudioOutput::Device) {
      // The listener refers to locals of this test, so it has to go before the early exit too.
      Log::RemoveListener(id);
      GTEST_SKIP() << "this machine has a sound device";
    }
    EXPECT_EQ(engine.audio().output(), AudioOutput::Null);
    SoundSource& source = engine.CreateNode("s").AddComponent<SoundSource>();
    // Longer than one 0.1 s frame and shorter than two, so playing() must change between the two
    // checks.
    source.clip = Sine(0.15, 0.5);
    source.Play();
    engine.RunFrame(testing::kFrame);
    EXPECT_TRUE(source.playing());
    engine.RunFrame(testing::kFrame);
    EXPECT_FALSE(source.playing());  // the null device still plays clips out
    EXPECT_TRUE(engine.audio().TakeRendered().empty());
  }
  Log::RemoveListener(id);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0], HasSubstr("No sound device"));
  Log::ResetForTests();
  Log::SetEcho(true);
}

TEST(AudioClipTest, SynthesisesARecipe) {
  const Json recipe = Json::parse(R"({
    "duration": 0.5, "sample_rate": 8000,
    "envelope": {"attack": 0.1, "decay": 0.1, "sustain": 0.5, "release": 0.1},
    "tones": [{"frequency": 100, "wave": "square", "amplitude": 0.8}]})");
  const AudioClip clip = AudioClip::FromRecipe(recipe, "sounds/square.json");
  ASSERT_EQ(clip.frame_count(), 4000);
  // A square wave keeps the same magnitude throughout, so one sample's absolute value shows the
  // envelope directly. At 0.45 s, for example, it is 0.8 * 0.5 sustain * 0.5 of the release, or
  // 0.2.
  auto level = [&](double t) { return std::abs(clip.samples()[std::size_t(t * 8000)]) / 32767.0; };
  EXPECT_NEAR(level(0.05), 0.4, 0.01);   // halfway up the attack
  EXPECT_NEAR(level(0.1005), 0.8, 0.01);  // the peak
  EXPECT_NEAR(level(0.3), 0.4, 0.01);    // sustained at half
  EXPECT_NEAR(level(0.45), 0.2, 0.01);   // halfway down the release

  const Json noisy = Json::parse(R"({"duration": 0.1, "noise": {"amplitude": 0.3, "seed": 4}})");
  const AudioClip a = AudioClip::FromRecipe(noisy, "a"), b = AudioClip::FromRecipe(noisy, "b");
  EXPECT_EQ(a.samples(), b.samples());  // the same recipe sounds the same
  int16_t peak = 0;
  for (int16_t s : a.samples()) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(s)));
  // The lower bound rules out silence or weak noise; the extra 1 in the upper bound leaves room
  // for rounding.
  EXPECT_GT(peak, 0.25 * 32767);
  EXPECT_LE(peak, 0.3 * 32767 + 1);
}

TEST(AudioClipTest, TimedNotesSoundOnlyBetweenTheirStartAndEnd) {
  // A tune of two square notes, each with its own envelope, and a silent
  // gap between them.
  const Json tune = Json::parse(R"({
    "duration": 1.0, "sample_rate": 8000,
    "note_envelope": {"attack": 0.05, "release": 0.05},
    "notes": [{"at": 0.1, "length": 0.3, "frequency": 100, "wave": "square", "amplitude": 0.5},
              {"at": 0.6, "length": 0.2, "frequency": 200, "wave": "square", "amplitude": 0.25}]})");
  const AudioClip clip = AudioClip::FromRecipe(tune, "sounds/tune.json");
  // The release lies inside a note's length: the first note ends at 0.1 + 0.3 = 0.4 s, so it fades
  // from 0.35 s and is at half of 0.5 at 0.375 s.
  auto level = [&](double t) { return std::abs(clip.samples()[std::size_t(t * 8000)]) / 32767.0; };
  EXPECT_EQ(level(0.05), 0) << "before the first note";
  EXPECT_NEAR(level(0.125), 0.25, 0.01) << "halfway up the first note's attack";
  EXPECT_NEAR(level(0.25), 0.5, 0.01) << "the first note held";
  EXPECT_NEAR(level(0.375), 0.25, 0.01) << "halfway down its release";
  EXPECT_EQ(level(0.5), 0) << "between the notes";
  EXPECT_NEAR(level(0.7), 0.25, 0.01) << "the second note";
  EXPECT_EQ(level(0.9), 0) << "after the last note";
}

TEST(AudioClipTest, BadRecipesNameTheirPlace) {
  struct Case {
    const char* recipe;
    const char* message;
  };
  // Messages give the source name, then the path of the offending value within the recipe. Limits
  // can depend on other values: a note at 0.5 s in a 1 s sound may last at most 0.5 s.
  const Case cases[] = {
      {R"({"tones": []})", "s.json: a sound recipe needs a \"duration\""},
      {R"({"duration": 0.1, "tones": [{"frequency": 50000}]})",
       "s.json: at /tones/0/frequency: must be between 1 and 22050"},
      {R"({"duration": 0.1, "tones": [{"wave": "sin"}]})",
       "s.json: at /tones/0/wave: expected \"sine\", \"square\", \"triangle\" or \"saw\""},
      {R"({"duration": 0.1, "envelope": {"atack": 1}})",
       "s.json: at /envelope/atack: unknown key \"atack\" of a sound recipe"},
      {R"({"duration": 1, "notes": [{"at": 0.5, "length": 0.75}]})",
       "s.json: at /notes/0/length: must be between 0.001 and 0.5"},
      {R"({"duration": 1, "notes": [{"at": 0.5, "wave": "sqare"}]})",
       "s.json: at /notes/0/wave: expected \"sine\", \"square\", \"triangle\" or \"saw\""},
  };
  for (const Case& bad : cases) {
    try {
      AudioClip::FromRecipe(Json::parse(bad.recipe), "s.json");
      ADD_FAILURE() << bad.recipe;
    } catch (const DataError& error) {
      EXPECT_EQ(std::string(error.what()), bad.message);
    }
  }
}

// Builds a 16-bit PCM file with little-endian numbers. The LIST chunk before the data is one a
// reader must skip; its size of 3 is odd, so a zero byte not counted in the size pads it to an
// even length. For two channels a block is 4 bytes and the byte rate 88200.
std::string Wav16(int channels, const std::vector<int16_t>& samples) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::string data;
  for (int16_t s : samples) data += u16(static_cast<uint16_t>(s));
  const uint16_t block = static_cast<uint16_t>(2 * channels);
  std::string fmt = u16(1) + u16(uint16_t(channels)) + u32(22050) + u32(22050u * block) + u16(block) + u16(16);
  std::string body = "WAVE" + std::string("fmt ") + u32(16) + fmt + "LIST" + u32(3) + "abc" + '\0' +
                     "data" + u32(uint32_t(data.size())) + data;
  return "RIFF" + u32(uint32_t(body.size())) + body;
}

TEST(AudioClipTest, ReadsWavFilesAndRejectsBrokenOnes) {
  const AudioClip clip = AudioClip::FromWav(Wav16(2, {100, -100, 32767, -32768}), "sounds/two.wav");
  EXPECT_EQ(clip.channels(), 2);
  EXPECT_EQ(clip.sample_rate(), 22050);
  EXPECT_EQ(clip.frame_count(), 2);
  EXPECT_EQ(clip.samples(), (std::vector<int16_t>{100, -100, 32767, -32768}));

  std::string truncated = Wav16(1, {1, 2, 3});
  // Cuts two of the three samples, while the data chunk's header still promises 6 bytes.
  truncated.resize(truncated.size() - 4);
  EXPECT_THROW(AudioClip::FromWav(truncated, "t.wav"), DataError);
  try {
    // Long enough and with WAVE in its place, so only the first tag is wrong.
    AudioClip::FromWav("RIFX....WAVE", "sounds/odd.wav");
    ADD_FAILURE();
  } catch (const DataError& error) {
    EXPECT_EQ(std::string(error.what()), "sounds/odd.wav: not a RIFF WAVE file");
  }
}

}  // namespace
}  // namespace quillmar
