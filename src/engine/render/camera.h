#pragma once

// A camera: a pose, a projection, the layers it sees, what it draws into and
// how it starts its picture. Before it culls, the renderer calls the
// before-cull callbacks with the camera; draws issued then for this camera
// (Renderer::DrawMeshInstanced) are drawn by it alone, this frame only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/callback_list.h"
#include "engine/collision.h"  // kAllLayers, the mask of every layer
#include "engine/render/draw_list.h"
#include "engine/render/material.h"
#include "engine/render/render_backend.h"

namespace quillmar {

class RenderTarget;

enum class Projection { Perspective, Orthographic };
// How the picture starts: a solid colour, the sky, only a cleared depth
// buffer, or what is already there.
enum class ClearMode { SolidColor, Sky, DepthOnly, Nothing };

struct CameraTarget {
  enum class Kind { Window, Offscreen, Eye };
  Kind kind = Kind::Window;
  RenderTarget* image = nullptr;  // for Offscreen: observed, owned by the caller
  int eye = 0;                    // for Eye: the backend's eye image

  static CameraTarget Window() { return {}; }
  static CameraTarget Offscreen(RenderTarget& target) { return {Kind::Offscreen, &target, 0}; }
  static CameraTarget Eye(int eye) { return {Kind::Eye, nullptr, eye}; }
};

// Draws recorded on a camera to run after its transparent objects (the
// screen fade's quad).
struct CommandList {
  struct Command {
    std::shared_ptr<const Mesh> mesh;
    int submesh = 0;
    std::shared_ptr<const Material> material;
    Mat4 matrix{1};
  };
  std::vector<Command> commands;
};


class Camera {
 public:
  Camera() = default;
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  // Pose in world space; the camera looks along its +z, +y up.
  Vec3 position{0, 0, 0};
  Quat rotation{1, 0, 0, 0};

  Projection projection = Projection::Perspective;
  float field_of_view = 60.0f;     // vertical, degrees
  float orthographic_size = 5.0f;  // half the height of the view, world units
  float near_plane = 0.1f;
  float far_plane = 1000.0f;
  // An off-centre perspective, as a headset's eye has: the angles in radians
  // from the view axis to the left, right, top and bottom edges (left and
  // down negative). Set, it replaces field_of_view and the aspect.
  struct EyeAngles {
    float left = 0, right = 0, up = 0, down = 0;
  };
  std::optional<EyeAngles> eye_angles;

  uint32_t culling_mask = kAllLayers;  // bit i: sees layer i
  CameraTarget target;
  ClearMode clear = ClearMode::SolidColor;
  Color clear_color{0.19f, 0.3f, 0.47f, 1.0f};
  std::shared_ptr<const Material> sky;  // for ClearMode::Sky; none: the renderer's sky
  Vec4 viewport{0, 0, 1, 1};            // x, y, width, height as fractions of the target
  float depth = 0;                      // cameras render in increasing depth
  bool enabled = true;                  // disabled cameras draw only on request

  CallbackList<Camera&>& before_cull() { return before_cull_; }
  std::vector<std::shared_ptr<const CommandList>>& after_transparent() { return after_transparent_; }

  Mat4 ViewMatrix() const;
  Mat4 ProjectionMatrix(float aspect) const;
  Vec3 forward() const { return rotation * Vec3(0, 0, 1); }

 private:
  friend class Renderer;

  CallbackList<Camera&> before_cull_;
  std::vector<std::shared_ptr<const CommandList>> after_transparent_;
  DrawList queued_;  // draws for this camera only, until it renders
};

}  // namespace quillmar
