#pragma once

// What every display of the factory sets up on its engine and renderer: the
// template table, prepared once; the sound effects; the World's services;
// the light the looks are made for.

#include <filesystem>
#include <memory>

#include "engine/engine.h"
#include "engine/render/renderer.h"
#include "world/game_templates.h"
#include "world/sound_effects.h"

namespace quillmar {

struct GameDisplay {
  std::unique_ptr<GameTemplates> templates;
  std::unique_ptr<SoundEffects> sound_effects;
};

// Sets World::services' engine, renderer, templates and play_3d to what it
// makes; the caller keeps both alive while Worlds exist.
GameDisplay PrepareGameDisplay(Engine& engine, Renderer& renderer, const std::filesystem::path& data_root);

}  // namespace quillmar
