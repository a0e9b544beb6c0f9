// The controllers' touchpad icons and the recoloured Vive wand.

#include "game/customize_controller.h"

#include "engine/engine.h"
#include "ombrellui/controller.h"

namespace quillmar {
namespace {

// What lasts between frames sits in one struct, so ResetForTests can drop it by assigning a fresh
// one.
struct LookState {
  CustomizeController::Look look;
  std::function<ETouchpadHighlight(const Controller&)> touchpad_icon = &ToolBase::IsCurrentlyTracking;
  std::vector<CustomizeController::CtrlModel> models;
  bool before_render_installed = false;
  Engine* engine = nullptr;
  CallbackId before_render_id = 0;
  std::shared_ptr<Material> custom;
  Color color{0, 0, 0, 1};
};

LookState& State() {
  static LookState state;
  return state;
}

// The node named `name` at or under `node`, hidden ones too.
SceneNode* FindNamed(SceneNode& node, std::string_view name) {
  if (node.name() == name) return &node;
  for (const auto& child : node.children()) {
    if (SceneNode* found = FindNamed(*child, name)) return found;
  }
  return nullptr;
}

const std::shared_ptr<const Material>& TouchpadMaterial(const CustomizeController::Look& look,
                                                        ETouchpadHighlight icon,
                                                        const std::shared_ptr<const Material>& otherwise) {
  // Points into `look` or stays null. What comes back is a reference to one of the look's pointers
  // or to `otherwise`, so the caller must keep both alive while using it.
  const std::shared_ptr<const Material>* chosen = nullptr;
  switch (icon) {
    case ETouchpadHighlight::Cancel: chosen = &look.cancelButtonMaterial; break;
    case ETouchpadHighlight::MenuIcon: chosen = &look.trackpadDefaultMaterial; break;
    case ETouchpadHighlight::RunIcon: chosen = &look.runButtonMaterial; break;
    case ETouchpadHighlight::RunFastIcon: chosen = &look.runFastButtonMaterial; break;
    case ETouchpadHighlight::PauseIcon: chosen = &look.pauseButtonMaterial; break;
    default: break;
  }
  // An icon without a case, such as ScrollWheel, and an icon whose material was never set both
  // fall back to `otherwise`.
  return chosen && *chosen ? *chosen : otherwise;
}

void ApplyColor(Material& material, Color color) {
  material.set_color(color);
  // The back keeps a quarter of the colour and takes three quarters of opaque black: (0.8, 0.4, 0,
  // 1) gives (0.2, 0.1, 0, 1).
  material.properties().SetColor(CustomizeController::kBackColor, color + (Color(0, 0, 0, 1) - color) * 0.75f);
}

}  // namespace

CustomizeController::Look& CustomizeController::look() { return State().look; }
std::function<ETouchpadHighlight(const Controller&)>& CustomizeController::touchpad_icon() {
  return State().touchpad_icon;
}
std::vector<CustomizeController::CtrlModel>& CustomizeController::controllers_model() { return State().models; }
const std::shared_ptr<Material>& CustomizeController::viveCustomMaterial() { return State().custom; }
Color CustomizeController::GetControllersColor() { return State().color; }

void CustomizeController::StartControllers(Engine& engine) {
  LookState& state = State();
  if (!state.before_render_installed) {
    state.before_render_installed = true;
    state.engine = &engine;
    state.before_render_id = engine.before_render().Add([] { UpdateControllers(); });
  }
  // Through another colour, so the colour is applied again.
  SetControllersColor(Color(0, 0, 0, 0));
  // The state starts at opaque black, so setting that directly would be taken as no change and
  // return early.
  SetControllersColor(Color(0, 0, 0, 1));
  // NotReady differs from a real model, so the next pass sees a change and dresses the wands anew.
  for (CtrlModel& model : state.models) model.controller_model = ControllerModel::NotReady;
}

void CustomizeController::SetControllersColor(Color color) {
  LookState& state = State();
  const Vec4 change = color - state.color;
  if (glm::dot(change, change) < 1e-10f) return;
  state.color = color;
  // Before the first wand is dressed there is no material yet; the colour is kept, and Customize
  // applies it when it makes one.
  if (state.custom) ApplyColor(*state.custom, color);
}

void CustomizeController::UpdateControllers() {
  for (Controller* controller : Controller::GetControllers()) {
    Customize(*controller, controller->GetAdditionalData(State().models));
  }
}

void CustomizeController::Customize(Controller& controller, CtrlModel& model) {
  LookState& state = State();
  if (!controller.active_and_enabled()) {
    model.controller_model = ControllerModel::NotReady;
    return;
  }
  bool changed = model.controller_model != controller.controller_model;
  model.controller_model = controller.controller_model;
  const ETouchpadHighlight icon = state.touchpad_icon ? state.touchpad_icon(controller) : ETouchpadHighlight::Plain;
  // The stored icon is empty at first, so the first pass counts as a change. The scroll wheel is
  // set before the Vive test below, so other models get it too.
  if (model.currently_tracking != icon) {
    model.currently_tracking = icon;
    controller.SetScrollWheel(icon == ETouchpadHighlight::ScrollWheel);
    changed = true;
  }
  if (controller.controller_model != ControllerModel::HTCVive) return;
  MeshRendererComponent* body = model.rend_body.get();
  // The body's first material is the sign that the look is still on: a body that was given other
  // materials, or has gone, fails this and the wand is dressed again.
  const bool shows_custom = body && state.custom && !body->materials.empty() && body->materials[0] == state.custom;
  if (!changed && shows_custom) return;

  SceneNode* tr_model = controller.node().Find("Model");
  SceneNode* tr_body = tr_model ? FindNamed(*tr_model, "body") : nullptr;
  body = tr_body ? tr_body->GetComponent<MeshRendererComponent>() : nullptr;
  if (!tr_model || !tr_body || !body || !body->material()) {
    // With NotReady stored, the next pass sees a change and tries again.
    model.controller_model = ControllerModel::NotReady;  // the wand's parts are not there yet
    return;
  }
  model.tr_model = tr_model;
  model.tr_body = tr_body;
  model.rend_body = body;
  if (!state.custom) {
    // Made once, from the body of the first wand found, and then shared by the wands, so
    // SetControllersColor recolours them through this one material.
    state.custom = body->material()->Copy();
    if (state.look.viveShaderController) state.custom->set_shader(state.look.viveShaderController);
    state.custom->set_main_texture(nullptr);
    ApplyColor(*state.custom, state.color);
  }
  state.custom->properties().SetTexture(kMaskTexture, state.look.viveTexControllerMask);
  // This copy must stay a named local. Passing state.custom, a shared_ptr<Material>, would build a
  // temporary for the const reference, and TouchpadMaterial could return a reference to it after
  // it had gone.
  const std::shared_ptr<const Material> custom = state.custom;
  const std::shared_ptr<const Material>& touchpad = TouchpadMaterial(state.look, icon, custom);
  const std::shared_ptr<const Material>& grip = state.look.trackpadDefaultMaterial ? state.look.trackpadDefaultMaterial : custom;
  for (MeshRendererComponent* renderer : tr_model->GetComponentsInChildren<MeshRendererComponent>(true)) {
    const std::string& name = renderer->node().name();
    std::shared_ptr<const Material> chosen = custom;
    if (renderer == body) chosen = custom;
    else if (name.starts_with("trackpad") || name == "a_button" || name == "x_button") chosen = touchpad;
    else if (name == "lgrip" || name == "rgrip" || name == "grip") chosen = grip;
    for (auto& material : renderer->materials) material = chosen;
    if (renderer->materials.empty()) renderer->materials = {chosen};
  }
}

void CustomizeController::ResetForTests() {
  LookState& state = State();
  // Must come before the state is replaced, as the engine and the id are in it. A hook left behind
  // would run beside the one that the next StartControllers adds.
  if (state.engine && state.before_render_installed) state.engine->before_render().Remove(state.before_render_id);
  state = LookState();
}

}  // namespace quillmar
