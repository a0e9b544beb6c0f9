#include <cmath>
#include <numbers>

#include "engine/audio_clip.h"

namespace quillmar {
namespace {

// Reads a recipe and reports bad values at their place in the file.
class RecipeReader {
 public:
  explicit RecipeReader(const std::string& file) : file_(file) {}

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
  static std::string Format(double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
  }
  const std::string& file_;
};

enum class Wave { Sine, Square, Triangle, Saw };

struct Tone {
  double frequency = 440;
  double to_frequency = 440;
  double amplitude = 0.5;
  Wave wave = Wave::Sine;
};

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

  double At(double t, double duration) const {
    double level = sustain;
    if (t < attack) {
      level = t / attack;
    } else if (t < attack + decay) {
      level = 1 - (1 - sustain) * (t - attack) / decay;
    }
    const double release_start = duration - release;
    if (release > 0 && t > release_start) level *= std::max(0.0, (duration - t) / release);
    return level;
  }
};

// A small fixed generator, so that a recipe sounds the same on every machine.
class NoiseGenerator {
 public:
  explicit NoiseGenerator(uint64_t seed) : state_(seed * 2654435761u + 1) {}
  double Next() {  // uniform in [-1, 1)
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<double>(state_ >> 11) / static_cast<double>(uint64_t{1} << 52) - 1.0;
  }

 private:
  uint64_t state_;
};

}  // namespace

AudioClip AudioClip::FromRecipe(const Json& recipe, const std::string& file) {
  const RecipeReader reader(file);
  reader.CheckKeys(recipe, "", {"duration", "sample_rate", "volume", "envelope", "tones", "noise"});
  if (!recipe.contains("duration")) reader.Fail("", "a sound recipe needs a \"duration\"");
  const double duration = reader.Number(recipe, "", "duration", 0, 0.001, 30);
  const int rate = static_cast<int>(reader.Number(recipe, "", "sample_rate", 44100, 8000, 192000));
  const double volume = reader.Number(recipe, "", "volume", 1, 0, 1);

  Envelope envelope;
  if (recipe.contains("envelope")) {
    const Json& data = recipe["envelope"];
    reader.CheckKeys(data, "/envelope", {"attack", "decay", "sustain", "release"});
    envelope.attack = reader.Number(data, "/envelope", "attack", 0, 0, duration);
    envelope.decay = reader.Number(data, "/envelope", "decay", 0, 0, duration);
    envelope.sustain = reader.Number(data, "/envelope", "sustain", 1, 0, 1);
    envelope.release = reader.Number(data, "/envelope", "release", 0, 0, duration);
  }

  std::vector<Tone> tones;
  if (recipe.contains("tones")) {
    const Json& list = recipe["tones"];
    if (!list.is_array()) reader.Fail("/tones", "expected a list");
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string where = "/tones/" + std::to_string(i);
      reader.CheckKeys(list[i], where, {"frequency", "to_frequency", "amplitude", "wave"});
      Tone tone;
      tone.frequency = reader.Number(list[i], where, "frequency", 440, 1, rate / 2.0);
      tone.to_frequency = reader.Number(list[i], where, "to_frequency", tone.frequency, 1, rate / 2.0);
      tone.amplitude = reader.Number(list[i], where, "amplitude", 0.5, 0, 1);
      if (list[i].contains("wave")) {
        const Json& wave = list[i]["wave"];
        const std::string name = wave.is_string() ? wave.get<std::string>() : "";
        if (name == "sine") tone.wave = Wave::Sine;
        else if (name == "square") tone.wave = Wave::Square;
        else if (name == "triangle") tone.wave = Wave::Triangle;
        else if (name == "saw") tone.wave = Wave::Saw;
        else reader.Fail(where + "/wave", "expected \"sine\", \"square\", \"triangle\" or \"saw\"");
      }
      tones.push_back(tone);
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

  const auto count = static_cast<std::size_t>(std::llround(duration * rate));
  std::vector<int16_t> samples(count);
  std::vector<double> phases(tones.size(), 0.0);
  NoiseGenerator noise(noise_seed);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / rate;
    double value = 0;
    for (std::size_t k = 0; k < tones.size(); ++k) {
      value += tones[k].amplitude * WaveAt(tones[k].wave, phases[k]);
      const double glide = t / duration;
      const double frequency = tones[k].frequency + (tones[k].to_frequency - tones[k].frequency) * glide;
      phases[k] = std::fmod(phases[k] + frequency / rate, 1.0);
    }
    if (noise_amplitude > 0) value += noise_amplitude * noise.Next();
    value *= volume * envelope.At(t, duration);
    value = std::clamp(value, -1.0, 1.0);
    samples[i] = static_cast<int16_t>(std::lround(value * 32767.0));
  }
  return AudioClip(file, rate, 1, std::move(samples));
}

AudioClip::AudioClip(std::string name, int sample_rate, int channels, std::vector<int16_t> samples)
    : name_(std::move(name)), sample_rate_(sample_rate), channels_(channels), samples_(std::move(samples)) {}

}  // namespace quillmar
