#pragma once

// GrabbableObject: makes any object of a scene highlightable and grabbable.
// A controller's tip that touches it colours it (as an outline, or tinting
// its materials); the trigger picks it up so that it follows the controller
// rigidly; releasing the trigger lets it go, thrown with the controller's
// velocity when its body is simulated. Leaving gives it back exactly the
// materials it had.

#include <map>
#include <memory>
#include <vector>

#include "engine/component_types.h"
#include "engine/ref.h"
#include "engine/render/material.h"
#include "engine/scene_component.h"
#include "grid/math.h"

namespace quillmar {

class Controller;
class MeshRendererComponent;
class RigidBody;

class GrabbableObject : public SceneComponent {
 public:
  static constexpr const char* kSilhouettePath = "OmbrellUI/Silhouette Material";

  GrabbableObject() = default;
  GrabbableObject(const GrabbableObject& other);
  ~GrabbableObject() override;

  // --- Fields
  Color highlightColor{1, 0, 0, 0.667f};
  Color dragColor{1, 0.4f, 0, 0.333f};
  bool showOutline = true;
  Vec3 origin_position{0, 0, 0};
  Quat origin_rotation = kIdentityQuat;
  Ref<RigidBody> original_nonkinematic;
  std::map<MeshRendererComponent*, std::vector<std::shared_ptr<const Material>>> original_materials;
  // Each mesh renderer's outline renderer; an outline renderer maps to none.
  std::map<MeshRendererComponent*, MeshRendererComponent*> extra_renderers;
  static std::shared_ptr<const Material> silhouette_mat;

  void ChangeColor(Color color);
  static Color ColorCombine(Color base_col, Color mask_col);

  // The five handlers, overridable.
  virtual void OnEnter(Controller& controller);
  virtual void OnLeave(Controller& controller);
  virtual void OnTriggerDown(Controller& controller);
  virtual void OnTriggerDrag(Controller& controller);
  virtual void OnTriggerUp(Controller& controller);

  static void ResetStaticsForTests() { silhouette_mat.reset(); }

 protected:
  // Takes the hover tracker and registers the five handlers.
  void OnCreate() override;

 private:
  void RestoreMaterials();
  void RemoveOutlines();
  void ShowOutline(Color color);
  void Tint(Color color);
  // The copies handed to tinted renderers, by renderer.
  std::map<MeshRendererComponent*, std::vector<std::shared_ptr<Material>>> tinted_;
  std::vector<Ref<SceneNode>> outline_nodes_;
};

void RegisterGrabbableObject(ComponentTypes& types);

}  // namespace quillmar
