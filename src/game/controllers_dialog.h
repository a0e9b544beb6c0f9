#pragma once

// The laser pointer of the game's panels. One ControllersDialog per scene
// runs the pointer of every controller: it finds what each one points at
// (the nearest panel, unless a collider is nearer), tells that target when
// the pointer enters, hovers, presses, releases and leaves, draws the laser
// to the hit, and turns touchpad strokes into scrolling with momentum.

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/callback_list.h"
#include "engine/ref.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene_component.h"
#include "engine/ui/events.h"
#include "grid/math.h"

namespace quillmar {

class Controller;
class Renderer;

// What a touchpad or stick reads this frame.
struct TouchpadReading {
  bool real_touchpad = false;  // else a joystick
  bool touched = false;
  bool pressed = false;
  Vec2 position{0, 0};

  static TouchpadReading Of(const Controller& controller);
};

class ControllersDialog : public SceneComponent {
 public:
  // Touchpad strokes turned into a scroll delta: a drag follows the finger,
  // a flick keeps coasting after it lifts and slows down by e^-3 a second.
  struct TouchPadScroll {
    enum class State { WaitTouch = 0, WaitMoveFarEnough = 1, Moving = 2, FreeWheeling = 3 };
    State state = State::WaitTouch;
    Vec2 original_touch{0, 0};
    Vec2 speed_estimate{0, 0};
    double previous_time = -std::numeric_limits<double>::infinity();

    // This frame's delta; `now` is the scaled game clock, `frame_seconds`
    // the scaled frame duration. Called once per controller per frame.
    Vec2 Handle(const TouchpadReading& pad, double now, float frame_seconds);
  };

  class Target;

  struct Track {
    Ref<SceneComponent> hover;  // a component that is also a Target
    std::optional<ui::PointerEventData> pevent;
    std::optional<Vec3> grab_position;
    bool grab_move = false;
    Ref<SceneNode> current_pressed;
    bool trigger_down = false;
    std::optional<TouchPadScroll> touch_pad_scroll;
    std::span<Track> all_tracks;
    // This frame's touchpad delta, read once and shared by the panel under
    // the pointer and the level band.
    Vec2 scroll_delta{0, 0};

    Target* hover_target() const;
  };

  // A pointer target: a panel or a level platform.
  class Target {
   public:
    virtual ~Target() = default;
    virtual float FindDistance(const Camera& camera, bool force) = 0;
    virtual void Enter(Track& track) = 0;
    virtual void Leave(Track& track) = 0;
    virtual void Hover(Track& track, Controller& controller, const Camera& camera) = 0;
    virtual void TriggerDown(Track& track, const Camera& camera) = 0;
    virtual void TriggerUp(Track& track, const Camera& camera) = 0;
    // Level platforms scroll their band themselves.
    virtual bool ScrollsItself() const { return false; }
  };

  static constexpr float kForcedDistanceCap = 100;
  static constexpr int kEnterHapticStrength = 500;
  static constexpr float kBandScrollFactor = -20;
  // The pointer camera's picture: the screen point is its centre.
  static constexpr SurfaceSize kPicture{64, 64};
  static Vec2 ScreenPoint() { return Vec2(kPicture.width, kPicture.height) * 0.5f; }

  ControllersDialog() = default;
  // A copy (of a template) takes the scene data; it points at nothing yet.
  ControllersDialog(const ControllersDialog& other)
      : SceneComponent(other),
        lineMaterial(other.lineMaterial),
        lineMissMaterial(other.lineMissMaterial),
        defaultDistance(other.defaultDistance) {}
  ControllersDialog& operator=(const ControllersDialog&) = delete;

  // Scene data.
  std::shared_ptr<const Material> lineMaterial;
  std::shared_ptr<const Material> lineMissMaterial;
  float defaultDistance = 5;

  // The level band of the picker: scrolls by a distance unless it scrolls by
  // itself. Set by the picker's scene.
  struct Band {
    std::function<bool()> scrolling_by_itself;
    std::function<void(float)> scroll_by;
  };
  std::optional<Band> band;

  std::vector<Track> tracks;

  const Camera& camera() const { return camera_; }
  // The scene's pointer, or null.
  static ControllersDialog* Find();

  // Every controller, in array order (the global tracker's callback with
  // the controllers that track).
  void UpdatePointers(std::span<Controller* const> tracking);

  // A pointer made for the panels of a level's scene lives as long as they
  // do: once every panel it came with is gone, so is its node (a pointer
  // that came with none is the scene's own).
  void ComeWith(SceneNode& panel);
  bool came_with_panels() const { return !came_with_.empty(); }

  // The lasers of this frame: matrix and material.
  struct Laser {
    Mat4 matrix{1};
    std::shared_ptr<const Material> material;
  };
  const std::vector<Laser>& lasers() const { return lasers_; }

 protected:
  void OnCreate() override;
  void OnDestroy() override;
  void Update() override;

 private:
  void UpdatePointer(Controller& controller, Track& track, bool pointing, float frame_seconds, double now);
  void FindTarget(Controller& controller, Track& track, Target*& target, Ref<SceneComponent>& component,
                  float& distance);
  static void LeaveTarget(Track& track, Target* target, const Camera& camera);
  void DrawLasers(Camera& camera);

  Camera camera_;
  std::shared_ptr<Mesh> lineMesh;
  std::vector<Laser> lasers_;
  Renderer* renderer_ = nullptr;
  CallbackId before_cull_id_{};
  std::vector<Ref<SceneNode>> came_with_;
};

using IControllerDialog = ControllersDialog::Target;

}  // namespace quillmar
