/*
 * Plays sound sources through OpenAL, giving each one a pair of OpenAL sources whose gains are
 * blended. Play does not start anything itself: it marks a voice as pending with a start time, and
 * the next Update whose time has reached it calls StartVoice. Update then places the voices, mixes
 * up to the frame's end on devices the engine renders itself, and retires voices that have ended.
 * A voice keeps its slot in voices_ between plays until Forget removes it. Without a context,
 * sources can still be played and stopped, but nothing sounds.
 */
#include "engine/audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>

#include "engine/audio_clip.h"
#include "engine/log.h"
#include "engine/scene_node.h"
#include "engine/sound_source.h"

namespace quillmar {
namespace {

// The engine's axes are +x right, +y up, +z forward; OpenAL's forward is -z.
void ToAl(Vec3 v, float out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = -v.z;
}

ALCdevice* Device(void* device) { return static_cast<ALCdevice*>(device); }
ALCcontext* Context(void* context) { return static_cast<ALCcontext*>(context); }

}  // namespace

// A playing source: one OpenAL source heard from the listener's own place
// (the 2D part) and one at the node (the 3D part), started together so that
// the spatial blend is a mix of the two.
struct Audio::Voice {
  // Not owned, and dereferenced by Update and PlaceVoices, so Forget has to run before the source
  // is destroyed.
  SoundSource* source = nullptr;
  Ticks start_at = 0;
  // Pending means waiting for start_at; sounding means that flat and spatial name live OpenAL
  // sources. With both false the slot is idle and can be reused.
  bool pending = false;
  bool sounding = false;
  ALuint flat = 0;
  ALuint spatial = 0;
};

Audio::Audio(const AudioOptions& options) : max_voices_(options.max_voices) {
  switch (options.output) {
    case AudioOutput::Device:
      if (OpenDevice()) return;
      Log::Warning("No sound device could be opened; sound is mixed and discarded");
      break;
    case AudioOutput::Loopback:
      if (OpenLoopback(options.loopback_sample_rate)) {
        output_ = AudioOutput::Loopback;
        return;
      }
      // Returns with output_ still at its default of Null and no context, which is how callers can
      // tell that nothing is mixed.
      Log::Warning("OpenAL has no loopback device; there is no sound");
      return;
    case AudioOutput::Null: break;
  }
  // The discarding output is a loopback device too: it runs the same mix, and MixUntil drops the
  // result because output_ is not Loopback.
  output_ = AudioOutput::Null;
  if (!OpenLoopback(options.loopback_sample_rate)) {
    Log::Warning("OpenAL has no null device; there is no sound");
  }
}

// The voices go first because OpenAL refuses to delete a buffer that a source still uses, and both
// need the context, which is therefore destroyed after them and before its device.
Audio::~Audio() {
  for (auto& voice : voices_) ReleaseVoice(*voice);
  voices_.clear();
  if (!context_) return;
  for (auto& [key, entry] : buffers_) alDeleteBuffers(1, &entry.second);
  buffers_.clear();
  if (alcGetCurrentContext() == Context(context_)) alcMakeContextCurrent(nullptr);
  alcDestroyContext(Context(context_));
  alcCloseDevice(Device(device_));
}

bool Audio::OpenDevice() {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) return false;
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    return false;
  }
  device_ = device;
  context_ = context;
  output_ = AudioOutput::Device;
  ALCint rate = 0;
  alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
  sample_rate_ = rate;
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  direct_channels_ = alIsExtensionPresent("AL_SOFT_direct_channels");
  return true;
}

bool Audio::OpenLoopback(int sample_rate) {
  // Asked of the null device, since the extension and its functions are needed before any device
  // can be opened.
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return false;
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
      alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto render =
      reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!open || !render) return false;
  ALCdevice* device = open(nullptr);
  if (!device) return false;
  // Plain stereo panning, no head model, no limiter: levels stay predictable.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,     ALC_FLOAT_SOFT,
                               ALC_FREQUENCY,            sample_rate,
                               ALC_HRTF_SOFT,            ALC_FALSE,
                               ALC_OUTPUT_LIMITER_SOFT,  ALC_FALSE,
                               0};
  ALCcontext* context = alcCreateContext(device, attributes);
  if (!context || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    return false;
  }
  device_ = device;
  context_ = context;
  // Set only here, so a null render_ is what tells MixUntil that a real device does its own
  // mixing.
  render_ = reinterpret_cast<void (*)(void*, void*, int)>(render);
  sample_rate_ = sample_rate;
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  direct_channels_ = alIsExtensionPresent("AL_SOFT_direct_channels");
  return true;
}

std::vector<float> Audio::TakeRendered() {
  std::vector<float> taken;
  taken.swap(rendered_);
  return taken;
}

// The 2D part plays a two-channel buffer straight to the two outputs, so
// that it is heard at its full level on both sides rather than through the
// panner; a mono clip gets a two-channel copy for that.
unsigned Audio::BufferFor(const std::shared_ptr<const AudioClip>& clip, bool two_channels) {
  // The address is a sound key because the map entry also holds the shared pointer: the clip
  // cannot be freed, and its address reused by another, while its buffer is cached.
  const auto key = std::make_pair(clip.get(), two_channels);
  if (auto it = buffers_.find(key); it != buffers_.end()) return it->second.second;
  std::vector<int16_t> doubled;
  const std::vector<int16_t>* samples = &clip->samples();
  if (two_channels && clip->channels() == 1) {
    // Each sample is written twice, so 5, 9 becomes 5, 5, 9, 9: the frame count, and with it the
    // length, stays the same.
    doubled.reserve(samples->size() * 2);
    for (int16_t sample : *samples) {
      doubled.push_back(sample);
      doubled.push_back(sample);
    }
    samples = &doubled;
  }
  const bool stereo = two_channels || clip->channels() == 2;
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, samples->data(),
               static_cast<ALsizei>(samples->size() * sizeof(int16_t)), clip->sample_rate());
  buffers_[key] = {clip, buffer};
  return buffer;
}

// --- Sources

void Audio::Play(SoundSource& source, double delay_seconds) {
  // Playing again restarts the source. The stop comes before the clip check, so a source with no
  // clip or an empty one ends up silent.
  Stop(source);
  if (!source.clip || source.clip->frame_count() == 0) return;
  auto it = std::find_if(voices_.begin(), voices_.end(),
                         [&](const auto& voice) { return voice->source == &source; });
  Voice* voice = nullptr;
  if (it == voices_.end()) {
    voices_.push_back(std::make_unique<Voice>());
    voice = voices_.back().get();
    voice->source = &source;
  } else {
    voice = it->get();
  }
  voice->pending = true;
  // Counted from the time of the last Update, with a negative delay taken as zero.
  voice->start_at = now_ + SecondsToTicks(std::max(0.0, delay_seconds));
}

void Audio::Stop(SoundSource& source) {
  for (auto& voice : voices_) {
    if (voice->source == &source) ReleaseVoice(*voice);
  }
}

bool Audio::IsPlaying(const SoundSource& source) const {
  for (const auto& voice : voices_) {
    // A delayed sound counts as playing before it is heard, and goes on counting until
    // RetireFinished or Stop releases it.
    if (voice->source == &source) return voice->pending || voice->sounding;
  }
  return false;
}

void Audio::Forget(SoundSource& source) {
  Stop(source);
  std::erase_if(voices_, [&](const auto& voice) { return voice->source == &source; });
}

void Audio::StartVoice(SoundSource& source, Voice& voice) {
  // Cleared before anything can fail: the loop in Update picks pending voices until none is due,
  // so a voice left pending here would be picked forever.
  voice.pending = false;
  if (!context_) return;
  ALuint sources[2] = {0, 0};
  // Clears any earlier error, so that the check below speaks only of alGenSources.
  alGetError();
  alGenSources(2, sources);
  if (alGetError() != AL_NO_ERROR) {
    Log::Warning("Out of sound voices: a sound is dropped");
    return;
  }
  alSourcei(sources[0], AL_BUFFER, static_cast<ALint>(BufferFor(source.clip, direct_channels_)));
  // The spatial part takes the clip with its own channel count, since OpenAL positions only mono
  // buffers in space.
  alSourcei(sources[1], AL_BUFFER, static_cast<ALint>(BufferFor(source.clip, false)));
  for (ALuint id : sources) alSourcei(id, AL_LOOPING, source.loop ? AL_TRUE : AL_FALSE);
  // Heard where the listener is and never fainter with distance.
  alSourcei(sources[0], AL_SOURCE_RELATIVE, AL_TRUE);
  // One unit straight ahead of the listener, so that a mono buffer sounds centred when direct
  // channels are missing.
  alSource3f(sources[0], AL_POSITION, 0, 0, -1);
  alSourcef(sources[0], AL_ROLLOFF_FACTOR, 0.0f);
  if (direct_channels_) alSourcei(sources[0], AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
  alSourcei(sources[1], AL_SOURCE_RELATIVE, AL_FALSE);
  alSourcef(sources[1], AL_REFERENCE_DISTANCE, source.min_distance);
  alSourcef(sources[1], AL_MAX_DISTANCE, source.max_distance);
  alSourcef(sources[1], AL_ROLLOFF_FACTOR, 1.0f);
  voice.flat = sources[0];
  voice.spatial = sources[1];
  voice.sounding = true;
  // Runs after sounding is set, or it would pass this voice over, and before playback, or the
  // first samples would be heard at the default gain and position.
  PlaceVoices();
  alSourcePlayv(2, sources);
}

void Audio::ReleaseVoice(Voice& voice) {
  // Harmless on an idle voice, and it also cancels a delayed start that has not happened yet.
  voice.pending = false;
  if (voice.sounding && context_) {
    const ALuint sources[2] = {voice.flat, voice.spatial};
    alSourceStopv(2, sources);
    alDeleteSources(2, sources);
  }
  voice.sounding = false;
  voice.flat = voice.spatial = 0;
}

// --- Listener

void Audio::AddListener(AudioListener& listener) {
  // Adding a listener again moves it to the end, which makes it the one that hears; removing it
  // hands hearing back to the one before.
  RemoveListener(listener);
  listeners_.push_back(&listener);
}

void Audio::RemoveListener(AudioListener& listener) { std::erase(listeners_, &listener); }

void Audio::PlaceListener() {
  float position[3] = {0, 0, 0};
  // Forward, then up, in OpenAL's axes: with no listener the ear sits at the origin looking along
  // the engine's +z.
  float orientation[6] = {0, 0, -1, 0, 1, 0};
  if (!listeners_.empty()) {
    const SceneNode& head = listeners_.back()->node();
    ToAl(head.position(), position);
    ToAl(head.forward(), orientation);
    ToAl(head.up(), orientation + 3);
  }
  alListenerfv(AL_POSITION, position);
  alListenerfv(AL_ORIENTATION, orientation);
}

// --- Each frame

void Audio::PlaceVoices() {
  std::vector<Voice*> sounding;
  for (auto& voice : voices_) {
    if (voice->sounding) sounding.push_back(voice.get());
  }
  // A smaller priority number comes first and keeps its sound; equal ones stay in the order of
  // voices_. With a limit of 2 and priorities 128, 0 and 64, the 128 is muted.
  std::stable_sort(sounding.begin(), sounding.end(), [](const Voice* a, const Voice* b) {
    return a->source->priority < b->source->priority;
  });
  for (std::size_t i = 0; i < sounding.size(); ++i) {
    const Voice& voice = *sounding[i];
    const SoundSource& source = *voice.source;
    const float blend = std::clamp(source.spatial_blend, 0.0f, 1.0f);
    // Voices over the limit play on at zero gain, so they are heard again at the right point once
    // there is room. A volume of 0.8 with a blend of 0.25 gives 0.6 flat and 0.2 spatial.
    const float volume = static_cast<int>(i) < max_voices_ ? std::clamp(source.volume, 0.0f, 1.0f) : 0.0f;
    alSourcef(voice.flat, AL_GAIN, volume * (1 - blend));
    alSourcef(voice.spatial, AL_GAIN, volume * blend);
    float position[3];
    ToAl(source.node().position(), position);
    alSourcefv(voice.spatial, AL_POSITION, position);
  }
}

// Mixes the loopback or null device on to `time`.
void Audio::MixUntil(Ticks time) {
  if (!render_ || time <= mixed_until_) return;
  mixed_until_ = time;
  // Whole sample frames up to this time, counted from the start so that
  // rounding never drifts.
  const int64_t total = time / kTicksPerSecond * sample_rate_ +
                        time % kTicksPerSecond * sample_rate_ / kTicksPerSecond;
  // At 48000 Hz, half a second makes a total of 24000; if 23200 are already mixed, 800 remain. A
  // step too short for a whole frame mixes nothing, and its time is made up by a later call.
  const int64_t frames = total - frames_mixed_;
  if (frames <= 0) return;
  frames_mixed_ = total;
  std::vector<float> block(static_cast<std::size_t>(frames) * 2);
  render_(device_, block.data(), static_cast<int>(frames));
  if (output_ == AudioOutput::Loopback) rendered_.insert(rendered_.end(), block.begin(), block.end());
}

void Audio::RetireFinished() {
  for (auto& voice : voices_) {
    if (!voice->sounding) continue;
    // The flat part answers for both, as they start together with the same clip and looping flag.
    // A looping voice does not stop by itself and stays until Stop.
    ALint state = AL_STOPPED;
    alGetSourcei(voice->flat, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) ReleaseVoice(*voice);
  }
}

// On the loopback and null devices a delayed source starts at its own
// sample, not at the frame that follows it.
void Audio::Update(Ticks real_time) {
  if (!context_) {
    // Nothing can sound, so due and delayed sources alike are dropped and report that they are not
    // playing.
    for (auto& voice : voices_) voice->pending = false;
    now_ = real_time;
    return;
  }
  // The current context is shared by the whole process, so it is set again before the calls below.
  alcMakeContextCurrent(Context(context_));
  PlaceListener();
  // Starts due voices earliest first, mixing up to each start before it happens. For a frame from
  // 100 to 120 with starts at 105 and 112, the mix runs to 105, then 112, then 120.
  for (;;) {
    Voice* next = nullptr;
    for (auto& voice : voices_) {
      if (voice->pending && voice->start_at <= real_time && (!next || voice->start_at < next->start_at)) {
        next = voice.get();
      }
    }
    if (!next) break;
    MixUntil(next->start_at);
    StartVoice(*next->source, *next);
  }
  // Needed even when voices were just started, because a frame without starts would otherwise
  // leave gains and positions stale.
  PlaceVoices();
  MixUntil(real_time);
  RetireFinished();
  now_ = real_time;
}

}  // namespace quillmar
