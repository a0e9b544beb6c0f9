#pragma once

// A factory on a stage of its own: the engine, the renderer on a headless
// surface, the template table and a World showing a level, with a camera
// framed on the level's preview box. Used to take snapshots and animated
// pictures of a solution, and by tests that look at what the World draws.

#include <filesystem>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/render/camera.h"
#include "engine/render/image.h"
#include "engine/render/render_backend.h"
#include "engine/render/render_components.h"
#include "engine/render/renderer.h"
#include "world/game_templates.h"
#include "world/sound_effects.h"
#include "world/world.h"
#include "sim/model.h"

namespace quillmar {

class FactoryStage {
 public:
  // Sound goes to the null device unless asked (the loopback, for tests).
  FactoryStage(SurfaceSize size, const std::filesystem::path& data_root, AudioOutput audio = AudioOutput::Null);
  ~FactoryStage();
  FactoryStage(const FactoryStage&) = delete;
  FactoryStage& operator=(const FactoryStage&) = delete;

  // Opens a level (its base model and the player's), shows its cycle zero
  // under the named sky (an unknown one is logged and shown red).
  void Open(std::shared_ptr<Model> level, std::shared_ptr<Model> solution, const std::string& background);

  // The Geometry of cycle zero the World was built from.
  std::shared_ptr<const Geometry> initial_geometry() const { return initial_; }
  // Shows a Geometry of the run (its effects too when asked; its sounds are
  // the World's PlayGeometrySounds).
  void Show(std::shared_ptr<const Geometry> geometry, bool show_effects = false);
  // Runs one engine frame of `seconds` at interpolation `delta` and reads
  // the picture.
  Image Render(float delta, double seconds = 1.0 / 30);

  // Where a point of the model shows in the picture (pixels from the top
  // left).
  Vec2 PixelOf(Vec3 model_point) const;

  Engine& engine() { return *engine_; }
  Renderer& renderer() { return *renderer_; }
  GameTemplates& templates() { return *templates_; }
  // The World on display: after an edit, the one that replaces it.
  World& world();
  SoundEffects& sound_effects() { return *sound_effects_; }
  Camera& camera() { return camera_; }

 private:
  void FrameCamera();

  SurfaceSize size_;
  std::unique_ptr<RenderBackend> backend_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<SceneRenderer> scene_renderer_;
  std::unique_ptr<GameTemplates> templates_;
  std::unique_ptr<SoundEffects> sound_effects_;
  Camera camera_;
  Ref<World> world_;
  std::shared_ptr<const Geometry> initial_;
};

}  // namespace quillmar
