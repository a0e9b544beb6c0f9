#pragma once

// The background music: one looping source kept across scene loads, faded
// in and out on real time (a paused game still fades), and switched to the
// clip of the scene that starts. One fade runs at a time: a switch replaces
// any fade under way, and a fade in asked for during a switch is the
// switch's own last part.

#include <memory>

#include "engine/audio_clip.h"
#include "engine/frame_task.h"
#include "engine/ref.h"
#include "engine/sound_source.h"

namespace quillmar {

class Engine;
class SceneComponent;

class SceneMusic {
 public:
  static constexpr double kFadeOutSeconds = 2.2;  // from full volume
  static constexpr double kSilenceSeconds = 0.6;  // between two clips
  static constexpr double kFadeInSeconds = 0.9;   // from silence

  // At the first frame of a scene whose loader is `host`: the scene's clip
  // at `volume`, its full volume.
  static void Check(SceneComponent& host, std::shared_ptr<const AudioClip> clip, float volume);

  // The current volume before the player's setting, a fraction of the full
  // one, from 0 (and below 1 the fades in stop at once) to 1.
  static void ReduceMusicVolume(float fraction);
  // A new scene starts without the reduction (the volume stays).
  static void ClearForcedReduction() { state().forced_reduced = false; }
  // Ends the reduction and fades back in on `host`.
  static void RestoreMusicVolume(SceneComponent& host);
  // The player's music volume changed: the source follows.
  static void ChangedMusicVolume();

  // For tests and the run loop.
  static SoundSource* source() { return state().source.get(); }
  static float volume() { return state().volume; }  // before the player's setting
  static float volume_max() { return state().volume_max; }
  static bool forced_reduced() { return state().forced_reduced; }
  static void ResetForTests();

 private:
  struct State {
    Ref<SoundSource> source;
    float volume = 0;
    float volume_max = 0;
    bool forced_reduced = false;
    TaskHandle fade;
    bool switching = false;  // the running fade is a switch of clips
  };
  static State& state();

  static void Create(Engine& engine, std::shared_ptr<const AudioClip> clip, float volume, float fraction);
  static void StartFade(SceneComponent& host, FrameTask fade, bool is_switch);
  static FrameTask FadeIn(Engine& engine);
  static FrameTask FadeOutAndSwitch(Engine& engine, std::shared_ptr<const AudioClip> clip, float volume);
};

}  // namespace quillmar
