/*
 * Keeps one music source playing across scenes and moves its volume with frame tasks. Check makes
 * the source, fades to another clip or lifts the current one back to full. The shared state holds
 * the volume before the player's setting, which ChangedMusicVolume multiplies in, and the one fade
 * under way, which StartFade replaces or protects.
 */
#include "game/scene_music.h"

#include <algorithm>

#include "engine/engine.h"
#include "levels/level.h"

namespace quillmar {

SceneMusic::State& SceneMusic::state() {
  static State state;
  return state;
}

void SceneMusic::ResetForTests() {
  State& s = state();
  // The fade runs on another component, so destroying the source would not end it.
  s.fade.Stop();
  if (SoundSource* source = s.source.get()) source->node().Destroy();
  s = State();
}

void SceneMusic::Check(SceneComponent& host, std::shared_ptr<const AudioClip> clip, float volume) {
  State& s = state();
  if (!s.source) {
    Create(host.engine(), std::move(clip), volume, 1);
  } else if (s.source->clip != clip) {
    StartFade(host, FadeOutAndSwitch(host.engine(), std::move(clip), volume), /*is_switch=*/true);
  } else {
    StartFade(host, FadeIn(host.engine()), /*is_switch=*/false);
  }
}

void SceneMusic::Create(Engine& engine, std::shared_ptr<const AudioClip> clip, float volume, float fraction) {
  State& s = state();
  SceneNode& node = engine.CreateNode("music");
  node.KeepAcrossSceneLoads();
  SoundSource& source = node.AddComponent<SoundSource>();
  source.clip = std::move(clip);
  source.loop = true;
  source.priority = 0;
  s.source = &source;
  // A fraction of 0 starts the clip silent but leaves its full volume known, for FadeIn to climb
  // to.
  s.volume = volume * fraction;
  s.volume_max = volume;
  ChangedMusicVolume();
  if (source.clip) source.Play();
}

void SceneMusic::ChangedMusicVolume() {
  State& s = state();
  if (SoundSource* source = s.source.get()) {
    source->volume = std::clamp(s.volume * Level::GetLocalFile().music_volume, 0.0f, 1.0f);
  }
}

void SceneMusic::ReduceMusicVolume(float fraction) {
  State& s = state();
  s.volume = s.volume_max * fraction;
  ChangedMusicVolume();
  // A running FadeIn sees this at its next step and stops, leaving the reduced volume in place.
  s.forced_reduced = fraction < 1;
}

void SceneMusic::RestoreMusicVolume(SceneComponent& host) {
  state().forced_reduced = false;
  StartFade(host, FadeIn(host.engine()), /*is_switch=*/false);
}

void SceneMusic::StartFade(SceneComponent& host, FrameTask fade, bool is_switch) {
  State& s = state();
  // A switch ends with a fade in of the new clip; two fades at once would
  // pull the volume both ways, and the fade out might never reach silence.
  if (!is_switch && s.switching && !s.fade.done()) return;
  s.fade.Stop();
  s.switching = is_switch;
  s.fade = host.StartTask(std::move(fade));
}

FrameTask SceneMusic::FadeIn(Engine& engine) {
  State& s = state();
  for (;;) {
    if (s.forced_reduced) co_return;
    // Scaled by the full volume, so a rise from silence takes kFadeInSeconds whatever that volume
    // is. Unscaled time keeps it going while game time stands still.
    s.volume += s.volume_max * engine.clock().unscaled_delta_time() / static_cast<float>(kFadeInSeconds);
    if (s.volume >= s.volume_max) {
      s.volume = s.volume_max;
      ChangedMusicVolume();
      co_return;
    }
    ChangedMusicVolume();
    co_await NextFrame();
  }
}

FrameTask SceneMusic::FadeOutAndSwitch(Engine& engine, std::shared_ptr<const AudioClip> clip, float volume) {
  State& s = state();
  // Music that is already silent is switched without the fade or the pause.
  if (s.volume > 0) {
    for (;;) {
      s.volume -= s.volume_max * engine.clock().unscaled_delta_time() / static_cast<float>(kFadeOutSeconds);
      if (s.volume <= 0) break;
      ChangedMusicVolume();
      co_await NextFrame();
    }
    s.volume = 0;
    ChangedMusicVolume();
    co_await WaitRealSeconds(kSilenceSeconds);
  }
  if (SoundSource* old = s.source.get()) old->node().Destroy();
  Create(engine, std::move(clip), volume, 0);
  // Awaited inside the same task, so the switch counts as under way until the new clip has risen.
  co_await FadeIn(engine);
}

}  // namespace quillmar
