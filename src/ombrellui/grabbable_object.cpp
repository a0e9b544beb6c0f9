/*
 * Colours an object while a controller touches or drags it, and moves it with the controller.
 * OnCreate hooks five handlers to the hover tracker; each passes a colour to ChangeColor or works
 * on the pose stored at trigger down. ChangeColor either adds outline child nodes or swaps in
 * tinted material copies, and a fully zero colour undoes both. The maps from renderer to materials
 * or outline live from the first colouring until that undo, so changing from highlight to drag
 * colour reuses what is already there.
 */
#include "ombrellui/grabbable_object.h"

#include <algorithm>

#include "engine/data_error.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/render/render_components.h"
#include "engine/rigid_body.h"
#include "ombrellui/controller.h"

namespace quillmar {
namespace {

constexpr const char* kOutlineColor = "g_vOutlineColor";
constexpr const char* kMaskedOutlineColor = "g_vMaskedOutlineColor";

bool Transparent(Color c) { return glm::dot(c, c) < 1e-10f; }

}  // namespace

std::shared_ptr<const Material> GrabbableObject::silhouette_mat;

// Only the settings are copied. The material maps, outline nodes and grab state describe the other
// object's renderers and start empty here.
GrabbableObject::GrabbableObject(const GrabbableObject& other)
    : SceneComponent(other),
      highlightColor(other.highlightColor),
      dragColor(other.dragColor),
      showOutline(other.showOutline) {}

GrabbableObject::~GrabbableObject() = default;

void GrabbableObject::OnCreate() {
  ControllerTracker& tracker = Controller::HoverTracker(*this);
  // The handlers hold a Ref, not this, so an event arriving after the object is destroyed does
  // nothing. Calling through the member pointer still reaches an override in a derived class.
  Ref<GrabbableObject> self(this);
  auto on = [self](void (GrabbableObject::*handler)(Controller&)) {
    return [self, handler](Controller& controller) {
      if (GrabbableObject* object = self.get()) (object->*handler)(controller);
    };
  };
  tracker.onEnter.Add(on(&GrabbableObject::OnEnter));
  tracker.onLeave.Add(on(&GrabbableObject::OnLeave));
  tracker.onTriggerDown.Add(on(&GrabbableObject::OnTriggerDown));
  tracker.onTriggerDrag.Add(on(&GrabbableObject::OnTriggerDrag));
  tracker.onTriggerUp.Add(on(&GrabbableObject::OnTriggerUp));
}

void GrabbableObject::OnEnter(Controller&) { ChangeColor(highlightColor); }

void GrabbableObject::OnLeave(Controller&) { ChangeColor(Color(0, 0, 0, 0)); }

void GrabbableObject::OnTriggerDown(Controller& controller) {
  SceneNode& object = node();
  // The pose is stored relative to the controller: the rotation in the controller's frame, the
  // offset in the object's own frame. OnTriggerDrag reverses both, so with an unmoved controller
  // it computes c * inverse(c) * o = o for the rotation and gets the old position back, and the
  // object doesn't jump when grabbed.
  origin_rotation = glm::inverse(controller.rotation()) * object.rotation();
  origin_position = glm::inverse(object.rotation()) * (object.position() - controller.position());
  ChangeColor(dragColor);
  auto* body = object.GetComponent<RigidBody>();
  if (body && body->simulated()) {
    // Remembered only when the body was simulated, so OnTriggerUp neither throws nor switches back
    // a body that was kinematic before the grab.
    original_nonkinematic = body;
    body->is_kinematic = true;
  }
}

void GrabbableObject::OnTriggerDrag(Controller& controller) {
  SceneNode& object = node();
  const Quat rotation = controller.rotation() * origin_rotation;
  object.set_rotation(rotation);
  object.set_position(controller.position() + rotation * origin_position);
}

void GrabbableObject::OnTriggerUp(Controller& controller) {
  ChangeColor(highlightColor);
  if (RigidBody* body = original_nonkinematic.get()) {
    body->velocity = controller.velocity();
    body->angular_velocity = controller.angularVelocity();
    body->is_kinematic = false;
  }
  original_nonkinematic = Ref<RigidBody>();
}

Color GrabbableObject::ColorCombine(Color base_col, Color mask_col) {
  // The mask's alpha is the blend weight and the base keeps its own alpha. White under the default
  // highlight (1, 0, 0, 0.667) becomes about (1, 0.333, 0.333).
  const float t = std::clamp(mask_col.a, 0.0f, 1.0f);
  const Vec3 rgb = Vec3(base_col) + (Vec3(mask_col) - Vec3(base_col)) * t;
  return Color(rgb, base_col.a);
}

void GrabbableObject::ChangeColor(Color color) {
  if (Transparent(color)) {
    RestoreMaterials();
    RemoveOutlines();
    return;
  }
  if (showOutline) {
    ShowOutline(color);
  } else {
    Tint(color);
  }
}

void GrabbableObject::RestoreMaterials() {
  for (auto& [renderer, materials] : original_materials) {
    // A renderer destroyed since has nothing to get back.
    bool alive = false;
    // The map holds plain pointers, so the renderer is looked up among the present children and
    // compared by address before it is dereferenced.
    for (MeshRendererComponent* found : node().GetComponentsInChildren<MeshRendererComponent>(true)) {
      alive = alive || found == renderer;
    }
    if (alive) renderer->materials = materials;
  }
  original_materials.clear();
  tinted_.clear();
}

void GrabbableObject::RemoveOutlines() {
  for (const Ref<SceneNode>& outline : outline_nodes_) {
    if (SceneNode* gone = outline.get()) {
      gone->SetActive(false);
      gone->Destroy();
    }
  }
  outline_nodes_.clear();
  extra_renderers.clear();
}

void GrabbableObject::ShowOutline(Color color) {
  // The material is loaded once and shared by all grabbable objects; the colours go into a copy so
  // that one object's highlight doesn't recolour another's. If loading fails, the next call tries
  // again.
  if (!silhouette_mat) {
    try {
      silhouette_mat = engine().resources().Load<Material>(kSilhouettePath);
    } catch (const DataError& error) {
      Log::Error(std::string("missing resource: ") + kSilhouettePath + ": " + error.what());
      return;
    }
  }
  std::shared_ptr<Material> outline = silhouette_mat->Copy();
  outline->properties().SetColor(kOutlineColor, color);
  // The masked colour is darker but less transparent: alpha 0.667 becomes 0.667 + 0.333 * 0.2,
  // about 0.734.
  const Color masked(Vec3(color) * 0.8f, color.a + (1 - color.a) * 0.2f);
  outline->properties().SetColor(kMaskedOutlineColor, masked);
  for (MeshRendererComponent* renderer : node().GetComponentsInChildren<MeshRendererComponent>()) {
    if (renderer->being_destroyed() || extra_renderers.contains(renderer)) {
      // An outline renderer itself, or one already outlined.
    } else if (renderer->mesh) {
      SceneNode& outline_node = renderer->node().CreateChild("Outline");
      auto& drawn = outline_node.AddComponent<MeshRendererComponent>();
      drawn.mesh = renderer->mesh;
      drawn.shadows = {false, false};
      extra_renderers[renderer] = &drawn;
      // The entry without a partner marks the outline renderer itself, so a later call doesn't
      // outline the outline.
      extra_renderers[&drawn] = nullptr;
      outline_nodes_.emplace_back(&outline_node);
    }
    auto found = extra_renderers.find(renderer);
    if (found != extra_renderers.end() && found->second) {
      // There is one outline material per material of the original, and at least one when its list
      // is empty.
      found->second->materials.assign(std::max<std::size_t>(renderer->materials.size(), 1), outline);
    }
  }
}

void GrabbableObject::Tint(Color color) {
  for (MeshRendererComponent* renderer : node().GetComponentsInChildren<MeshRendererComponent>()) {
    if (extra_renderers.contains(renderer)) continue;
    if (!original_materials.contains(renderer)) {
      original_materials[renderer] = renderer->materials;
      std::vector<std::shared_ptr<Material>> copies;
      for (const auto& material : renderer->materials) copies.push_back(material ? material->Copy() : nullptr);
      tinted_[renderer] = copies;
      renderer->materials.assign(copies.begin(), copies.end());
    }
    const auto& remembered = original_materials[renderer];
    auto& copies = tinted_[renderer];
    for (std::size_t i = 0; i < copies.size(); ++i) {
      // The blend starts from the remembered colour, not the copy's present one, so going from
      // highlight to drag colour doesn't pile one tint on the other.
      if (copies[i] && remembered[i]) copies[i]->set_color(ColorCombine(remembered[i]->color(), color));
    }
  }
}

void RegisterGrabbableObject(ComponentTypes& types) {
  types.Register<GrabbableObject>("GrabbableObject")
      .Field("highlightColor", &GrabbableObject::highlightColor)
      .Field("dragColor", &GrabbableObject::dragColor)
      .Field("showOutline", &GrabbableObject::showOutline);
}

}  // namespace quillmar
