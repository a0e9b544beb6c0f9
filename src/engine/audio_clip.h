#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data_error.h"

namespace quillmar {

// A sound in memory: 16-bit samples, one or two interleaved channels.
class AudioClip {
 public:
  AudioClip(std::string name, int sample_rate, int channels, std::vector<int16_t> samples);

  // A RIFF WAVE file of 8-, 16-, 24- or 32-bit PCM or 32-bit float samples,
  // mono or stereo; DataError naming `file` otherwise.
  static AudioClip FromWav(std::string_view bytes, const std::string& file);
  // A sound synthesised from a recipe:
  //   {"duration": 0.3, "sample_rate": 44100, "volume": 1,
  //    "envelope": {"attack": 0.01, "decay": 0.05, "sustain": 0.6, "release": 0.1},
  //    "tones": [{"frequency": 440, "to_frequency": 220, "wave": "sine", "amplitude": 0.5}],
  //    "noise": {"amplitude": 0.2, "seed": 7},
  //    "notes": [{"at": 0.5, "length": 0.25, "frequency": 330, "wave": "triangle", "amplitude": 0.3}],
  //    "note_envelope": {"attack": 0.01, "release": 0.1}}
  // Only "duration" is required. Tones glide from "frequency" to
  // "to_frequency"; waves are "sine", "square", "triangle" and "saw"; the
  // envelope rises over attack, falls to the sustain level over decay and to
  // silence over the last release seconds. Notes are tones timed within the
  // clip, each shaped by the note envelope over its own length: a tune,
  // which a looping source plays again and again.
  static AudioClip FromRecipe(const Json& recipe, const std::string& file);

  const std::string& name() const { return name_; }
  int sample_rate() const { return sample_rate_; }
  int channels() const { return channels_; }
  const std::vector<int16_t>& samples() const { return samples_; }
  int64_t frame_count() const { return static_cast<int64_t>(samples_.size()) / channels_; }
  double duration() const { return static_cast<double>(frame_count()) / sample_rate_; }

 private:
  std::string name_;
  int sample_rate_;
  int channels_;
  std::vector<int16_t> samples_;
};

}  // namespace quillmar
