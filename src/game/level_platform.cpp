/*
 * Gives one platform its look and turns pointer events into work for the current band. A press
 * clears the band's selection and records a grab point in the pointer's track, hovering with that
 * point set scrolls the band once the drag threshold is passed, and a release drops the point and
 * selects the level. Colours go through SetColor, which consults the band's selected level, so a
 * change of selection has to come before the recolouring.
 */
#include "game/level_platform.h"

#include <cmath>
#include <limits>
#include <random>

#include "engine/engine.h"
#include "engine/ui/label.h"
#include "game/level_platforms_band.h"
#include "game/panel_nodes.h"
#include "game/scene_loader.h"
#include "ombrellui/controller.h"
#include "ombrellui/ombrell.h"

namespace quillmar {
namespace {

// Infinity marks a miss, which FindDistance tells from a hit with std::isfinite.
constexpr float kNowhere = std::numeric_limits<float>::infinity();

// A disabled target does not end the search: the node's next component is tried.
IControllerDialog* TargetOn(const SceneNode& node) {
  for (SceneComponent* component : node.GetComponents<SceneComponent>()) {
    if (auto* target = dynamic_cast<IControllerDialog*>(component); target && component->active_and_enabled()) {
      return target;
    }
  }
  return nullptr;
}

}  // namespace

LevelPlatformsBand* LevelPlatform::band() { return LevelPlatformsBand::current(); }

void LevelPlatform::SetLevel(std::shared_ptr<LevelFile> shown) {
  level = std::move(shown);
  const std::string title = Level::GetDisplayNameAndMark(*level, solved_state);
  // The title is its author's, from outside: shown as plain text.
  if (titleText != nullptr) SetLabelText(*titleText, title, /*plain=*/true);
  SetColor(State::Inactive);
}

// Active wins over the selection, and the selection wins over Hover and Inactive: Leave asks for
// Inactive, yet the selected platform stays Selected. The state stored is the one shown, not the
// one asked for, so RestoreChangedMaterial can simply repeat it.
void LevelPlatform::SetColor(State state) {
  const LevelPlatformsBand* owner = band();
  // Without the test of level, two null pointers would match and a platform with no level would
  // look selected.
  const bool selected = owner != nullptr && level && owner->selected_level == level;
  if (state == State::Active) {
    ShowLook(platformActiveMaterial, textActiveColor);
  } else if (selected || state == State::Selected) {
    state = State::Selected;
    ShowLook(platformSelectedMaterial, textSelectedColor);
  } else if (state == State::Hover) {
    ShowLook(platformHoverMaterial, textHoverColor);
  } else {
    state = State::Inactive;
    TemporarilyChangeMaterial();
  }
  _current_color = state;
}

void LevelPlatform::TemporarilyChangeMaterial() {
  switch (solved_state) {
    case Level::SolvedState::Solved: ShowLook(platformMaterialSolved, textColor); break;
    case Level::SolvedState::InProgress: ShowLook(platformMaterialInProgress, textColor); break;
    case Level::SolvedState::NotStarted: ShowLook(platformMaterial, textColor); break;
  }
}

void LevelPlatform::RestoreChangedMaterial() { SetColor(_current_color); }

// A null material keeps the mesh as it is, but the text colour still changes.
void LevelPlatform::ShowLook(const std::shared_ptr<const Material>& material, Color text_color) {
  if (meshRenderer != nullptr && material) {
    if (meshRenderer->materials.empty()) meshRenderer->materials.push_back(material);
    else meshRenderer->materials[0] = material;
  }
  if (titleText != nullptr) titleText->color = text_color;
}

// ---------------------------------------------------------------- pointer

float LevelPlatform::FindDistanceTarget(const Camera& camera, IControllerDialog*& out_target) {
  out_target = nullptr;
  if (!Ombrell::has_engine()) return kNowhere;
  const auto hit = Ombrell::engine().physics().Raycast(camera.position, camera.forward(), 1e9f);
  if (!hit) return kNowhere;
  out_target = TargetOn(hit->shape->node());
  return hit->distance;
}

float LevelPlatform::FindDistance(const Camera& camera, bool force) {
  IControllerDialog* target = nullptr;
  const float distance = FindDistanceTarget(camera, target);
  if (std::isfinite(distance)) return distance;
  // TriggerDown needs a finite number for its grab point even on a miss, so force falls back to
  // the straight distance to the node.
  return force ? glm::length(node().position() - camera.position) : kNowhere;
}

void LevelPlatform::Enter(ControllersDialog::Track&) { SetColor(State::Hover); }
void LevelPlatform::Leave(ControllersDialog::Track&) { SetColor(State::Inactive); }

void LevelPlatform::TriggerDown(ControllersDialog::Track& track, const Camera& camera) {
  track.grab_position = camera.position + FindDistance(camera, /*force=*/true) * camera.forward();
  track.grab_move = false;
  if (LevelPlatformsBand* owner = band()) {
    // The selection goes first, or SetColor would turn the selected platform's Inactive back into
    // Selected.
    owner->SelectLevel(nullptr, /*sound=*/false);
    for (const Ref<LevelPlatform>& platform : owner->platforms) {
      if (platform) platform->SetColor(State::Inactive);
    }
  }
  SetColor(State::Active);
  SceneLoader::Play3D("Pick Level", node().position(), 1, 0);
}

void LevelPlatform::Hover(ControllersDialog::Track& track, Controller&, const Camera& camera) {
  LevelPlatformsBand* owner = band();
  if (track.grab_position) {
    const Vec3 origin = camera.position, direction = camera.forward();
    Vec3& grab = *track.grab_position;
    if (!track.grab_move) {
      const Vec3 to_grab = grab - origin;
      // The press becomes a drag when the pointer is more than 8 degrees off the grab point, a
      // cosine below about 0.990.
      const float cosine = glm::dot(glm::normalize(to_grab), direction);
      if (glm::length(to_grab) < 1e-6f || cosine >= std::cos(glm::radians(kDragStartDegrees))) return;
      track.grab_move = true;
    }
    // The band follows the pointer sideways on a plane through the grab
    // point facing the pointer, upright.
    Vec3 normal = direction;
    // Without x the plane runs along the direction the band scrolls in. A pointer aimed straight
    // along x leaves no normal and is skipped.
    normal.x = 0;
    if (glm::length(normal) < 1e-6f || owner == nullptr) return;
    normal = glm::normalize(normal);
    const float along = glm::dot(direction, normal);
    if (std::abs(along) < 1e-6f) return;
    const float t = glm::dot(grab - origin, normal) / along;
    if (t < 0) return;
    const Vec3 q = origin + t * direction;
    // The grab point advances by what ScrollBy really moved: a pull of 0.5 cut to 0.2 at the
    // band's end moves it by 0.2.
    grab.x += owner->ScrollBy(q.x - grab.x);
    return;
  }
  // Sparks over the miniature, about 70 a second.
  if (owner != nullptr && decodes) {
    if (World* preview = owner->preview()) {
      const double now = engine().clock().time();
      const double before = now - engine().clock().delta_time();
      // Counting the steps passed between two frames keeps the rate free of the frame rate: from
      // 1.01 s to 1.03 s it gives 72 - 70 = 2.
      const int count = static_cast<int>(std::floor(now * kPickEffectsPerSecond)) -
                        static_cast<int>(std::floor(before * kPickEffectsPerSecond));
      static std::minstd_rand random(7);
      std::uniform_real_distribution<float> size(8, 14);
      if (count > 0) {
        preview->ManualPickEffect(Vec3(model_center.x, model_center.y, model_center.z), count, size(random));
      }
    }
  }
  HandleScroll(track.scroll_delta);
}

void LevelPlatform::TriggerUp(ControllersDialog::Track& track, const Camera&) {
  track.grab_position.reset();
  LevelPlatformsBand* owner = band();
  if (owner == nullptr) return;
  owner->SelectLevel(this, /*sound=*/true);
  // The level is selected by now, so asking for Hover leaves the Selected look. AutoScroll also
  // has to follow SelectLevel, which stops a scroll under way.
  SetColor(State::Hover);
  if (!track.grab_move) owner->AutoScroll(this);
}

void LevelPlatform::HandleScroll(Vec2 scroll_delta) {
  LevelPlatformsBand* owner = band();
  if (owner == nullptr || scroll_delta.x == 0 || owner->AutoScrolling()) return;
  owner->ScrollBy(scroll_delta.x * owner->engine().clock().delta_time() * ControllersDialog::kBandScrollFactor);
}

}  // namespace quillmar
