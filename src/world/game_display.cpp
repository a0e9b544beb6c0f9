/*
 * Builds the template table and the sound effects, publishes them to the World's static services
 * as raw pointers and sets the light.
 */
#include "world/game_display.h"

#include "world/world.h"

namespace quillmar {

GameDisplay PrepareGameDisplay(Engine& engine, Renderer& renderer, const std::filesystem::path& data_root) {
  GameDisplay display;
  display.templates = GameTemplates::Load(renderer, data_root);
  display.templates->AttachEngine(engine);
  display.templates->Initialize();
  display.sound_effects = std::make_unique<SoundEffects>(engine, *display.templates);
  World::services.engine = &engine;
  World::services.renderer = &renderer;
  World::services.game_templates = display.templates.get();
  // The lambda captures the bare pointer: returning `display` moves the unique_ptr but not the
  // SoundEffects, so the pointer holds for as long as the caller keeps it.
  World::services.play_3d = [effects = display.sound_effects.get()](std::string_view name, Vec3 position,
                                                                    float spatial_blend, float delay) {
    effects->Play3D(name, position, spatial_blend, delay);
  };
  Lighting& lighting = renderer.lighting();
  lighting.ambient_intensity = 0.75f;
  lighting.light_intensity = 0.9f;
  lighting.light_direction = Vec3(0.35f, -0.85f, 0.4f);
  return display;
}

}  // namespace quillmar
