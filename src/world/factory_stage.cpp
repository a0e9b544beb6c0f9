/*
 * Runs an engine and a renderer on a headless surface, shows a level through a World and reads
 * frames back as images. The constructor builds the display and registers the camera. Open must
 * come before Show and Render, which reach the World through world() and throw std::logic_error
 * without one. World::current and the World's services are static, so the destructor ends the
 * Worlds and then resets that shared state.
 */
#include "world/factory_stage.h"

#include <cmath>
#include <stdexcept>

#include <glm/gtc/matrix_transform.hpp>

#include "world/game_display.h"

namespace quillmar {

FactoryStage::FactoryStage(SurfaceSize size, const std::filesystem::path& data_root, AudioOutput audio)
    : size_(size) {
  backend_ = CreateHeadlessBackend(size);
  renderer_ = std::make_unique<Renderer>(*backend_);
  engine_ = std::make_unique<Engine>(
      EngineOptions{.data_root = data_root, .data_dir = {}, .audio = {.output = audio}});
  scene_renderer_ = std::make_unique<SceneRenderer>(*renderer_);
  engine_->set_renderer(scene_renderer_.get());
  GameDisplay display = PrepareGameDisplay(*engine_, *renderer_, data_root);
  templates_ = std::move(display.templates);
  sound_effects_ = std::move(display.sound_effects);
  camera_.clear = ClearMode::Sky;
  camera_.field_of_view = 50.0f;
  renderer_->Add(camera_);
}

FactoryStage::~FactoryStage() {
  // camera_ is declared after renderer_ and so is destroyed before it; the renderer must let go of
  // it first.
  renderer_->Remove(camera_);
  for (World* world : engine_->FindComponentsOfType<World>(/*include_inactive=*/true)) world->node().Destroy();
  engine_->RunFrame(0);  // ends the Worlds while the renderer is still there
  // Reset by hand, because the default order would destroy the scene renderer the engine was given
  // before the engine itself.
  engine_.reset();
  World::ResetStatics();
}

void FactoryStage::Open(std::shared_ptr<Model> level, std::shared_ptr<Model> solution, const std::string& background) {
  auto level_file = std::make_shared<LevelFile>();
  level_file->background = background;
  World::OpenLevel(std::move(level_file), nullptr, std::move(level), std::move(solution));
  World::StartLoadingBackgroundScene();
  engine_->RunFrame(0);  // the sky's scene replaces the current one at the end of a frame
  // The World's node is made after that frame, so it belongs to the sky's scene and not to the one
  // being replaced.
  SceneNode& node = engine_->CreateNode("World");
  world_ = &node.AddComponent<World>();
  World::current = world_;
  world_->ReloadPreviewWorld();
  initial_ = world_->displayed_geometry();
  Lighting& lighting = renderer_->lighting();
  lighting.ambient_mode = AmbientMode::Sky;
  FrameCamera();
}

World& FactoryStage::world() {
  World* shown = World::current ? World::current.get() : world_.get();
  if (shown == nullptr) throw std::logic_error("the stage has no level open");
  return *shown;
}

void FactoryStage::FrameCamera() {
  Int3 min, max;
  World::MakeInitialModel().LocatePreviewBounds(min, max);
  const Vec3 lo(static_cast<float>(min.x), static_cast<float>(min.y), static_cast<float>(min.z));
  const Vec3 hi(static_cast<float>(max.x), static_cast<float>(max.y), static_cast<float>(max.z));
  const Vec3 center = (lo + hi) * 0.5f;
  // Half the box's diagonal plus a margin: a box of 4 by 2 by 4 has diagonal 6, so radius 3.9; at
  // 25 degrees the distance is about 9.2.
  const float radius = std::max(glm::length(hi - lo) * 0.5f + 0.9f, 2.0f);
  const float aspect = static_cast<float>(size_.width) / static_cast<float>(size_.height);
  const float half_fov = glm::radians(camera_.field_of_view) * 0.5f;
  // The narrower of the vertical and horizontal half angles decides, so the sphere also fits a
  // picture taller than wide.
  const float fit = std::min(half_fov, std::atan(std::tan(half_fov) * aspect));
  const float distance = radius / std::sin(fit);
  // From in front, above and a little to the left: the working faces of
  // most machines look towards -z or up.
  const Vec3 view = glm::normalize(Vec3(-0.35f, 0.6f, -1.0f));
  camera_.position = center + view * distance;
  camera_.rotation = glm::quatLookAtLH(glm::normalize(center - camera_.position), Vec3(0, 1, 0));
  camera_.near_plane = std::max(0.05f, distance - radius * 2.0f);
  camera_.far_plane = distance + radius * 4.0f;
}

void FactoryStage::Show(std::shared_ptr<const Geometry> geometry, bool show_effects) {
  world().UpdateBlocks(std::move(geometry), show_effects);
}

Image FactoryStage::Render(float delta, double seconds) {
  // Set before the frame runs, so that this frame is the one drawn at `delta`.
  world().SetShiftTime(delta);
  engine_->RunFrame(SecondsToTicks(seconds));
  return backend_->ReadWindow(PixelFormat::Rgb8);
}

Vec2 FactoryStage::PixelOf(Vec3 model_point) const {
  const World* shown = World::current ? World::current.get() : world_.get();
  const Vec3 world = shown != nullptr ? shown->node().TransformPoint(model_point) : model_point;
  const float aspect = static_cast<float>(size_.width) / static_cast<float>(size_.height);
  const Vec4 clip = camera_.ProjectionMatrix(aspect) * camera_.ViewMatrix() * Vec4(world, 1);
  const Vec3 ndc = Vec3(clip) / clip.w;
  // Clip-space y points up and picture rows run down, hence the flip: in 640 by 480, (0, 0) lands
  // on (320, 240).
  return {(ndc.x * 0.5f + 0.5f) * static_cast<float>(size_.width),
          (1.0f - (ndc.y * 0.5f + 0.5f)) * static_cast<float>(size_.height)};
}

}  // namespace quillmar
