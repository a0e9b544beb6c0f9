#pragma once

// The game's sound effects, played by name from a pool of sources. The
// sound-effects template holds one named source per effect (its clip and
// volume); a copy of it waits, silent, under the template parent. Each
// name gets up to MAX_SFX copies of its source, reused once they are quiet,
// so a busy factory never makes more sources than that.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/ref.h"
#include "engine/sound_source.h"
#include "world/game_templates.h"

namespace quillmar {

class SoundEffects {
 public:
  static constexpr int MAX_SFX = 12;

  SoundEffects(Engine& engine, GameTemplates& templates) : engine_(&engine), templates_(&templates) {}
  SoundEffects(const SoundEffects&) = delete;
  SoundEffects& operator=(const SoundEffects&) = delete;

  // Plays the effect at a world position, `spatial_blend` from 0 (heard
  // alike everywhere) to 1 (placed there), after `delay` seconds. An
  // unknown name is logged as an error and nothing plays; a name whose
  // MAX_SFX sources are all busy is dropped without a word.
  void Play3D(std::string_view name, Vec3 position, float spatial_blend, float delay);
  void Play2D(std::string_view name) { Play3D(name, Vec3(0), 0.0f, 0.0f); }

  // The player's effects volume, 0 to 1, applied at each play.
  float effects_volume = 1.0f;

  // Whether the table has an effect of that name (builds the table).
  bool Has(std::string_view name);
  // The sources made so far for an effect.
  std::vector<SoundSource*> Sources(std::string_view name) const;

 private:
  struct Sfx {
    std::vector<Ref<SoundSource>> asrcs;
    Ref<SoundSource> org;  // in the template's copy: its clip and volume are used
  };
  void BuildTable();
  SoundSource* IdleSource(Sfx& sfx);

  Engine* engine_;
  GameTemplates* templates_;
  bool built_ = false;
  Ref<SceneNode> sfx_parent_;
  std::map<std::string, Sfx, std::less<>> sfx_;
};

}  // namespace quillmar
