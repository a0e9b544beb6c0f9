/*
 * Plays named effects from small pools of sound sources. The first Play3D or Has call copies the
 * effects template and keys its sources by node name; those originals supply the clip and volume.
 * Play3D then asks IdleSource for a quiet copy, which makes one when none is free and the limit
 * allows, and places, scales and starts it.
 */
#include "world/sound_effects.h"

#include <algorithm>

#include "engine/log.h"

namespace quillmar {

void SoundEffects::BuildTable() {
  if (built_) return;
  // Set before loading, so a template that fails to load is logged once and not tried again at
  // every play.
  built_ = true;
  SceneNode& parent = engine_->CreateNode("sounds");
  parent.KeepAcrossSceneLoads();
  sfx_parent_ = &parent;
  try {
    const Template effects = engine_->resources().LoadTemplate(templates_->soundEffectsTemplate);
    SceneNode& copy = engine_->Instantiate(effects, &templates_->GetTemplateParent());
    for (SoundSource* source : copy.GetComponentsInChildren<SoundSource>(/*include_inactive=*/true)) {
      // With two sources of one name, the first found stays and the later one is ignored.
      sfx_.try_emplace(source->node().name(), Sfx{{}, source});
    }
  } catch (const std::exception& e) {
    Log::Error(std::string("the sound effects cannot be loaded: ") + e.what());
  }
}

bool SoundEffects::Has(std::string_view name) {
  BuildTable();
  return sfx_.find(name) != sfx_.end();
}

std::vector<SoundSource*> SoundEffects::Sources(std::string_view name) const {
  std::vector<SoundSource*> sources;
  const auto found = sfx_.find(name);
  if (found == sfx_.end()) return sources;
  for (const Ref<SoundSource>& source : found->second.asrcs) {
    if (source) sources.push_back(source.get());
  }
  return sources;
}

SoundSource* SoundEffects::IdleSource(Sfx& sfx) {
  // A source someone destroyed (with its scene, say) no longer counts.
  std::erase_if(sfx.asrcs, [](const Ref<SoundSource>& source) { return !source; });
  for (const Ref<SoundSource>& source : sfx.asrcs) {
    if (!source->playing()) return source.get();
  }
  if (sfx.asrcs.size() >= static_cast<size_t>(MAX_SFX) || !sfx_parent_) return nullptr;
  SceneNode& copy = engine_->Instantiate(sfx.org->node(), sfx_parent_.get());
  SoundSource* source = copy.GetComponent<SoundSource>();
  sfx.asrcs.push_back(source);
  return source;
}

void SoundEffects::Play3D(std::string_view name, Vec3 position, float spatial_blend, float delay) {
  BuildTable();
  const auto found = sfx_.find(name);
  if (found == sfx_.end() || !found->second.org) {
    Log::Error("no sound effect named \"" + std::string(name) + "\"");
    return;
  }
  SoundSource* source = IdleSource(found->second);
  if (source == nullptr) return;  // all MAX_SFX busy: this one is dropped
  source->node().set_position(position);
  source->spatial_blend = spatial_blend;
  // Reckoned from the original's volume at each play, since the copy keeps the volume of its last
  // one: 0.8 at a setting of 0.5 gives 0.4.
  source->volume = found->second.org->volume * std::clamp(effects_volume, 0.0f, 1.0f);
  source->Play(delay);
}

}  // namespace quillmar
