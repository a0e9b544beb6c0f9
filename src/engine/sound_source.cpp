/*
 * Ties sound components to the engine's audio: enabling a source may start its clip, disabling
 * stops it, and destroying it makes the audio forget it, while a listener is registered just as
 * long as it is enabled.
 */
#include "engine/sound_source.h"

#include "engine/audio.h"
#include "engine/engine.h"

namespace quillmar {

// A component that is not attached has nothing to take back from the audio.
SoundSource::~SoundSource() {
  if (attached()) engine().audio().Forget(*this);
}

void SoundSource::Play(double delay_seconds) {
  if (!node().live()) return;  // templates stay silent
  engine().audio().Play(*this, delay_seconds);
}

void SoundSource::Stop() { engine().audio().Stop(*this); }

bool SoundSource::playing() const { return engine().audio().IsPlaying(*this); }

void SoundSource::OnEnable() {
  if (play_on_enable) Play();
}

void SoundSource::OnDisable() { Stop(); }

void SoundSource::OnDestroy() { engine().audio().Forget(*this); }

AudioListener::~AudioListener() {
  if (attached()) engine().audio().RemoveListener(*this);
}

void AudioListener::OnEnable() { engine().audio().AddListener(*this); }

void AudioListener::OnDisable() { engine().audio().RemoveListener(*this); }

}  // namespace quillmar
