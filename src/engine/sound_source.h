#pragma once

#include <memory>

#include "engine/scene_component.h"

namespace quillmar {

class AudioClip;

// Plays a clip, from the position of its node as far as it is spatial.
class SoundSource : public SceneComponent {
 public:
  SoundSource() = default;
  SoundSource(const SoundSource& other) = default;
  ~SoundSource() override;

  std::shared_ptr<const AudioClip> clip;
  bool loop = false;
  int priority = 128;         // 0 is the highest, 256 the lowest
  float volume = 1.0f;        // 0 to 1
  float spatial_blend = 0.0f;  // 0: heard alike everywhere (2D); 1: placed at the node (3D)
  float min_distance = 1.0f;   // 3D: full volume up to here, then falling as 1 / distance
  float max_distance = 500.0f;  // 3D: no further fall beyond
  bool play_on_enable = false;

  // Starts the clip from its beginning after `delay_seconds` of real time.
  void Play(double delay_seconds = 0);
  void Stop();
  // From Play until the clip has ended or is stopped, the delay included.
  bool playing() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
};

// The ears of the scene, on the head: the last enabled listener hears.
class AudioListener : public SceneComponent {
 public:
  AudioListener() = default;
  AudioListener(const AudioListener&) = default;
  ~AudioListener() override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace quillmar
