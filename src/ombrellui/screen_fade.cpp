/*
 * Fades the view by tinting one big quad that the fade's cameras draw after their transparent
 * objects. FadeToColor stores the start and end colours and hooks _FadingPreCull to the cameras;
 * the first hooked camera to cull in a frame then moves the colour on and queues the shared
 * command list again. The camera list and the registrations must match the cameras still holding
 * that list, as RemoveCommands and Unregister work from them.
 */
#include "ombrellui/screen_fade.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/engine.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "ombrellui/ombrell.h"

namespace quillmar {

ManualScreenFade::ManualScreenFade(std::shared_ptr<Material> material, std::shared_ptr<const Mesh> quad)
    : screen_fade_material(std::move(material)), quad_(std::move(quad)) {
  SetColor(Color(0, 0, 0, 0));
  screen_fade_cmdbuf = std::make_shared<CommandList>();
}

ManualScreenFade::~ManualScreenFade() {
  RemoveCommands();
  Unregister();
}

void ManualScreenFade::SetColor(Color color) {
  current_color_ = color;
  if (screen_fade_material) screen_fade_material->set_color(color);
}

void ManualScreenFade::FadeToColor(const std::vector<Camera*>& cameras, Color color, float time) {
  screen_fade_src_color = current_color_;
  screen_fade_target_color = color;
  screen_fade_start_time = Timed::time();
  screen_fade_delay = time;
  // The old cameras must let go of the command list before the camera list is replaced, or they
  // would go on drawing the quad.
  RemoveCommands();
  Unregister();
  screen_fade_cameras = cameras;
  for (Camera* camera : screen_fade_cameras) {
    registered_.emplace_back(camera, camera->before_cull().Add([this](Camera& c) { _FadingPreCull(c); }));
  }
}

void ManualScreenFade::_FadingPreCull(Camera& camera) {
  if (std::find(screen_fade_cameras.begin(), screen_fade_cameras.end(), &camera) == screen_fade_cameras.end()) return;
  // Without an engine each call counts as a new frame.
  const int64_t frame = Ombrell::has_engine() ? Ombrell::engine().clock().frame_count() : last_frame_count + 1;
  if (frame == last_frame_count) return;
  last_frame_count = frame;

  RemoveCommands();
  const float t = Timed::time() - screen_fade_start_time;
  // With a delay of 0 this is false from the start, so the division is never reached. At 0.5 s of
  // a 2 s fade the mix is 0.25.
  if (t < screen_fade_delay) {
    SetColor(glm::mix(screen_fade_src_color, screen_fade_target_color,
                      std::clamp(t / screen_fade_delay, 0.0f, 1.0f)));
  } else {
    SetColor(screen_fade_target_color);
    // The draw was already taken off above, so returning here leaves nothing queued.
    if (screen_fade_target_color.a <= 0) {
      Unregister();
      screen_fade_cameras.clear();
      return;
    }
  }
  // The quad 10 m in front of the first camera, large enough to cover the
  // view of every eye.
  Camera& first = *screen_fade_cameras.front();
  const Mat4 matrix = glm::translate(Mat4(1), first.position) * glm::mat4_cast(first.rotation) *
                      glm::translate(Mat4(1), Vec3(0, 0, 10)) * glm::scale(Mat4(1), Vec3(100));
  screen_fade_cmdbuf->commands.clear();
  if (quad_ && screen_fade_material) screen_fade_cmdbuf->commands.push_back({quad_, 0, screen_fade_material, matrix});
  for (Camera* each : screen_fade_cameras) each->after_transparent().push_back(screen_fade_cmdbuf);
}

void ManualScreenFade::RemoveCommands() {
  for (Camera* camera : screen_fade_cameras) std::erase(camera->after_transparent(), screen_fade_cmdbuf);
}

void ManualScreenFade::Unregister() {
  for (auto& [camera, id] : registered_) camera->before_cull().Remove(id);
  registered_.clear();
}

}  // namespace quillmar
