#pragma once

// Audio: the sound output of the engine, on OpenAL Soft.
//
// Outputs: the machine's sound device; the loopback device, whose mix the
// engine renders frame by frame for tests to read; and the null device,
// which mixes and discards (used when there is no sound card, with a logged
// warning), so that sources still play, end and report it.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/ticks.h"

namespace quillmar {

class AudioClip;
class AudioListener;
class SoundSource;

enum class AudioOutput { Device, Loopback, Null };

struct AudioOptions {
  AudioOutput output = AudioOutput::Device;
  int loopback_sample_rate = 48000;
  // Sources audible at once; beyond that the ones of lowest priority are muted.
  int max_voices = 32;
};

class Audio {
 public:
  explicit Audio(const AudioOptions& options);
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // What is in use: Null after a failed Device; Null with mixing() false when
  // OpenAL gives no device at all.
  AudioOutput output() const { return output_; }
  bool mixing() const { return context_ != nullptr; }
  int sample_rate() const { return sample_rate_; }

  // Loopback: the stereo samples (left, right, left, ...) mixed since the last
  // call, as floats in [-1, 1].
  std::vector<float> TakeRendered();

  // Once per frame, at the real time the frame ends: starts delayed sources
  // that are due, moves sources and the listener to their nodes, mutes what
  // is beyond the voice limit, and mixes the frame on the loopback and null
  // devices.
  void Update(Ticks real_time);

 private:
  friend class SoundSource;
  friend class AudioListener;
  struct Voice;

  void Play(SoundSource& source, double delay_seconds);
  void Stop(SoundSource& source);
  bool IsPlaying(const SoundSource& source) const;
  void Forget(SoundSource& source);
  void AddListener(AudioListener& listener);
  void RemoveListener(AudioListener& listener);

  bool OpenDevice();
  bool OpenLoopback(int sample_rate);
  unsigned BufferFor(const std::shared_ptr<const AudioClip>& clip, bool two_channels);
  void StartVoice(SoundSource& source, Voice& voice);
  void ReleaseVoice(Voice& voice);
  void PlaceListener();
  void PlaceVoices();
  void MixUntil(Ticks time);
  void RetireFinished();

  AudioOutput output_ = AudioOutput::Null;
  int max_voices_;
  int sample_rate_ = 0;
  void* device_ = nullptr;   // ALCdevice
  void* context_ = nullptr;  // ALCcontext
  void (*render_)(void*, void*, int) = nullptr;
  Ticks now_ = 0;
  Ticks mixed_until_ = 0;
  int64_t frames_mixed_ = 0;
  std::vector<float> rendered_;
  std::vector<AudioListener*> listeners_;  // the last one hears
  bool direct_channels_ = false;
  std::map<std::pair<const AudioClip*, bool>, std::pair<std::shared_ptr<const AudioClip>, unsigned>>
      buffers_;
  std::vector<std::unique_ptr<Voice>> voices_;  // in the order sources first played
};

}  // namespace quillmar
