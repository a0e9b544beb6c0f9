/*
 * Turns a JSON sound recipe into a mono clip of 16-bit samples. FromRecipe first reads the whole
 * recipe through RecipeReader, which throws a DataError with the file and the place of a bad
 * value, and only then renders. The render loop sums tones, noise and notes one sample at a time.
 * Tones and notes carry their phase from one sample to the next, and the noise its state, so the
 * samples must be computed in order, once each.
 */
#include <cmath>
#include <numbers>

#include "engine/audio_clip.h"

namespace quillmar {
namespace {

// Reads a recipe and reports bad values at their place in the file.
class RecipeReader {
 public:
  explicit RecipeReader(const std::string& file) : file_(file) {}

  // An unknown key is an error, so that a misspelled one does not silently leave its default in
  // place.
  void CheckKeys(const Json& object, const std::string& where,
                 std::initializer_list<std::string_view> known) const {
    if (!object.is_object()) throw DataError(file_, where, "expected an object");
    for (const auto& [key, value] : object.items()) {
      bool found = false;
      for (std::string_view name : known) found = found || key == name;
      if (!found) throw DataError(file_, where + "/" + key, "unknown key \"" + key + "\" of a sound recipe");
    }
  }

  double Number(const Json& object, const std::string& where, const std::string& key,
                double fallback, double low, double high) const {
    if (!object.contains(key)) return fallback;
    const Json& value = object[key];
    if (!value.is_number()) throw DataError(file_, where + "/" + key, "expected a number");
    const double number = value.get<double>();
    // Negated so that NaN, for which both comparisons are false, is refused too.
    if (!(number >= low && number <= high)) {
      throw DataError(file_, where + "/" + key,
                      "must be between " + Format(low) + " and " + Format(high));
    }
    return number;
  }

  [[noreturn]] void Fail(const std::string& where, const std::string& problem) const {
    throw DataError(file_, where, problem);
  }

 private:
  // Trims the six decimals that to_string writes: 0.001000 becomes 0.001, and 30.000000 loses its
  // zeros and then the bare point.
  static std::string Format(double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
  }
  // A reference, so the file name must outlive the reader.
  const std::string& file_;
};

enum class Wave { Sine, Square, Triangle, Saw };

struct Tone {
  double frequency = 440;
  double to_frequency = 440;
  double amplitude = 0.5;
  Wave wave = Wave::Sine;
};

// The shapes stay within -1 to 1. The triangle rises from -1 at phase 0 through 0 at 0.25 to 1 at
// 0.5, then falls back; the saw climbs from -1 towards 1 and drops when the cycle starts over.
double WaveAt(Wave wave, double phase) {  // phase in cycles, [0, 1)
  switch (wave) {
    case Wave::Sine: return std::sin(2 * std::numbers::pi * phase);
    case Wave::Square: return phase < 0.5 ? 1.0 : -1.0;
    case Wave::Triangle: return phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
    case Wave::Saw: return 2 * phase - 1;
  }
  return 0;
}

struct Envelope {
  double attack = 0, decay = 0, sustain = 1, release = 0;

  // With attack 0.1, decay 0.2 and sustain 0.5, the level at t = 0.2 is 1 - 0.5 * 0.1 / 0.2 =
  // 0.75. A zero attack or decay is not divided by, since its branch cannot be taken for t from 0
  // on.
  double At(double t, double duration) const {
    double level = sustain;
    if (t < attack) {
      level = t / attack;
    } else if (t < attack + decay) {
      level = 1 - (1 - sustain) * (t - attack) / decay;
    }
    const double release_start = duration - release;
    // The release scales whatever level the attack or decay has reached, so it may overlap them:
    // over 1 second with release 0.2, t = 0.9 halves the level.
    if (release > 0 && t > release_start) level *= std::max(0.0, (duration - t) / release);
    return level;
  }
};

// A tone sounding from `at` for `length` seconds of the clip.
struct Note {
  double at = 0;
  double length = 0.25;
  Tone tone;
  double phase = 0;

  // Outside the note the phase does not move, so the wave begins at phase 0 whenever the note
  // starts. Call it once per sample with rising t.
  double Sample(double t, int rate, const Envelope& envelope) {
    const double into = t - at;
    if (into < 0 || into >= length) return 0;
    const double value = tone.amplitude * WaveAt(tone.wave, phase) * envelope.At(into, length);
    const double frequency = tone.frequency + (tone.to_frequency - tone.frequency) * into / length;
    // Adding up small steps keeps the wave unbroken while the frequency glides; at 440 Hz and
    // 44100 samples a second a step is about 0.01 cycle.
    phase = std::fmod(phase + frequency / rate, 1.0);
    return value;
  }
};

// A small fixed generator, so that a recipe sounds the same on every machine.
class NoiseGenerator {
 public:
  // The + 1 keeps the state from being zero for seed 0: from zero, the shifts and xors would yield
  // zero forever.
  explicit NoiseGenerator(uint64_t seed) : state_(seed * 2654435761u + 1) {}
  double Next() {  // uniform in [-1, 1)
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    // The top 53 bits, which a double holds exactly, divided by 2^52 give 0 up to but not
    // including 2.
    return static_cast<double>(state_ >> 11) / static_cast<double>(uint64_t{1} << 52) - 1.0;
  }

 private:
  uint64_t state_;
};

Wave ReadWave(const RecipeReader& reader, const Json& value, const std::string& where) {
  const std::string name = value.is_string() ? value.get<std::string>() : "";
  if (name == "sine") return Wave::Sine;
  if (name == "square") return Wave::Square;
  if (name == "triangle") return Wave::Triangle;
  if (name == "saw") return Wave::Saw;
  reader.Fail(where, "expected \"sine\", \"square\", \"triangle\" or \"saw\"");
}

Tone ReadTone(const RecipeReader& reader, const Json& data, const std::string& where, int rate) {
  Tone tone;
  // Half the sample rate is the highest frequency the samples can represent: 22050 at 44100.
  tone.frequency = reader.Number(data, where, "frequency", 440, 1, rate / 2.0);
  tone.to_frequency = reader.Number(data, where, "to_frequency", tone.frequency, 1, rate / 2.0);
  tone.amplitude = reader.Number(data, where, "amplitude", 0.5, 0, 1);
  if (data.contains("wave")) tone.wave = ReadWave(reader, data["wave"], where + "/wave");
  return tone;
}

Envelope ReadEnvelope(const RecipeReader& reader, const Json& recipe, const std::string& key, double duration) {
  Envelope envelope;
  if (!recipe.contains(key)) return envelope;
  const Json& data = recipe[key];
  const std::string where = "/" + key;
  reader.CheckKeys(data, where, {"attack", "decay", "sustain", "release"});
  envelope.attack = reader.Number(data, where, "attack", 0, 0, duration);
  envelope.decay = reader.Number(data, where, "decay", 0, 0, duration);
  envelope.sustain = reader.Number(data, where, "sustain", 1, 0, 1);
  envelope.release = reader.Number(data, where, "release", 0, 0, duration);
  return envelope;
}

}  // namespace

AudioClip AudioClip::FromRecipe(const Json& recipe, const std::string& file) {
  const RecipeReader reader(file);
  reader.CheckKeys(recipe, "", {"duration", "sample_rate", "volume", "envelope", "tones", "noise", "notes",
                                "note_envelope"});
  if (!recipe.contains("duration")) reader.Fail("", "a sound recipe needs a \"duration\"");
  const double duration = reader.Number(recipe, "", "duration", 0, 0.001, 30);
  const int rate = static_cast<int>(reader.Number(recipe, "", "sample_rate", 44100, 8000, 192000));
  const double volume = reader.Number(recipe, "", "volume", 1, 0, 1);

  const Envelope envelope = ReadEnvelope(reader, recipe, "envelope", duration);
  // A note's envelope spans the note; its times may be up to the whole sound.
  const Envelope note_envelope = ReadEnvelope(reader, recipe, "note_envelope", duration);

  std::vector<Tone> tones;
  if (recipe.contains("tones")) {
    const Json& list = recipe["tones"];
    if (!list.is_array()) reader.Fail("/tones", "expected a list");
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string where = "/tones/" + std::to_string(i);
      reader.CheckKeys(list[i], where, {"frequency", "to_frequency", "amplitude", "wave"});
      tones.push_back(ReadTone(reader, list[i], where, rate));
    }
  }

  // Timed notes: a tune, each note a tone of its own between its start and
  // its end, shaped by the note envelope. A looping clip plays them again.
  std::vector<Note> notes;
  if (recipe.contains("notes")) {
    const Json& list = recipe["notes"];
    if (!list.is_array()) reader.Fail("/notes", "expected a list");
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string where = "/notes/" + std::to_string(i);
      reader.CheckKeys(list[i], where, {"at", "length", "frequency", "to_frequency", "amplitude", "wave"});
      Note note;
      note.at = reader.Number(list[i], where, "at", 0, 0, duration);
      // A length given in the recipe must end the note within the clip: from 1.5 in a clip of 2
      // seconds it may be at most 0.5.
      note.length = reader.Number(list[i], where, "length", 0.25, 0.001, duration - note.at);
      note.tone = ReadTone(reader, list[i], where, rate);
      notes.push_back(note);
    }
  }

  double noise_amplitude = 0;
  uint64_t noise_seed = 1;
  if (recipe.contains("noise")) {
    const Json& data = recipe["noise"];
    reader.CheckKeys(data, "/noise", {"amplitude", "seed"});
    noise_amplitude = reader.Number(data, "/noise", "amplitude", 0.5, 0, 1);
    noise_seed = static_cast<uint64_t>(reader.Number(data, "/noise", "seed", 1, 0, 1e9));
  }

  // Rounded, not truncated, so that a product falling just below a whole number does not lose a
  // sample.
  const auto count = static_cast<std::size_t>(std::llround(duration * rate));
  std::vector<int16_t> samples(count);
  std::vector<double> phases(tones.size(), 0.0);
  NoiseGenerator noise(noise_seed);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / rate;
    double value = 0;
    for (std::size_t k = 0; k < tones.size(); ++k) {
      value += tones[k].amplitude * WaveAt(tones[k].wave, phases[k]);
      // Runs from 0 towards 1 over the clip: gliding from 440 to 880 in 2 seconds, a tone is at
      // 660 after 1.
      const double glide = t / duration;
      const double frequency = tones[k].frequency + (tones[k].to_frequency - tones[k].frequency) * glide;
      phases[k] = std::fmod(phases[k] + frequency / rate, 1.0);
    }
    if (noise_amplitude > 0) value += noise_amplitude * noise.Next();
    // Applied before the notes are added, so it shapes only tones and noise; the notes bring their
    // own envelope.
    value *= envelope.At(t, duration);
    for (Note& note : notes) value += note.Sample(t, rate, note_envelope);
    value *= volume;
    // Sounds can add up beyond full scale: two tones of amplitude 0.8 may reach 1.6, which times
    // 32767 would not fit in 16 bits.
    value = std::clamp(value, -1.0, 1.0);
    samples[i] = static_cast<int16_t>(std::lround(value * 32767.0));
  }
  return AudioClip(file, rate, 1, std::move(samples));
}

AudioClip::AudioClip(std::string name, int sample_rate, int channels, std::vector<int16_t> samples)
    : name_(std::move(name)), sample_rate_(sample_rate), channels_(channels), samples_(std::move(samples)) {}

}  // namespace quillmar
