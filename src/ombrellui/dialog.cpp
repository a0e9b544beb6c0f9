// The dialog's life: start, the drawing on request and its states, layers,
// the lost-image check, the automatic keyboard and the controls by name.
// The controllers' events are in dialog_pointer.cpp, popups in
// dialog_popup.cpp.

#include "ombrellui/dialog.h"

#include <cmath>

#include "engine/data_error.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"
#include "ombrellui/controller.h"
#include "ombrellui/dialog_renderer.h"
#include "ombrellui/keyboard_vr_input.h"
#include "ombrellui/ombrell.h"

namespace quillmar {
namespace {

// The renderer the culling hook was installed on.
Renderer* hooked_renderer = nullptr;

bool OnLayer(const SceneNode& node) {
  return node.GetComponent<ui::Canvas>() != nullptr || node.GetComponent<ui::Graphic>() != nullptr;
}

// Passes through nodes without a canvas or graphic, leaving their layer alone, since their
// children may have one. Without include_inactive an inactive node cuts off its whole branch.
void SetLayers(SceneNode& node, int layer, bool include_inactive) {
  if (!include_inactive && !node.active_self()) return;
  if (OnLayer(node)) node.set_layer(layer);
  for (const auto& child : node.children()) SetLayers(*child, layer, include_inactive);
}

}  // namespace

// These statics are shared by all dialogs, so there is one record of a shown popup, not one per
// dialog.
Ref<Dialog> Dialog::popupShown;
const void* Dialog::popupRequester = nullptr;
int32_t Dialog::popupCloseTriggerOutside = 0;
bool Dialog::camera_onprecull_set = false;

// Takes over the settings, not the running state. With alreadyPositioned false, a copy hides
// itself in Start even when its original was placed in the scene.
Dialog::Dialog(const Dialog& other)
    : SceneComponent(other),
      alreadyPositioned(false),
      automaticKeyboard(other.automaticKeyboard),
      scrollWholeDialog(other.scrollWholeDialog),
      touchpadTouchAct(other.touchpadTouchAct),
      unitsPerMeter(other.unitsPerMeter),
      materials(other.materials),
      backgroundColor(other.backgroundColor),
      renderTexture(other.renderTexture) {}

// The hooked renderer is forgotten too: a later renderer could get the same address and would be
// taken for one that has the hook.
void Dialog::ResetStaticsForTests() {
  popupShown = Ref<Dialog>();
  popupRequester = nullptr;
  popupCloseTriggerOutside = 0;
  camera_onprecull_set = false;
  hooked_renderer = nullptr;
}

std::vector<std::shared_ptr<const Material>> Dialog::DefaultMaterials(Engine& engine) {
  return {engine.resources().Load<Material>(kDefaultMaterialPath),
          engine.resources().Load<Material>(kDefaultBackMaterialPath)};
}

// --- Controls by name

WidgetDescr Dialog::FindWidget(const std::string& widget_name) { return quillmar::FindWidget(node(), widget_name); }

// Both checks come before any change, so one that throws leaves the widget as it was. Without a
// handler argument the present handler stays attached while the value is set.
void Dialog::SetValue(const std::string& widget_name, const WidgetValue& value,
                      std::optional<WidgetHandler> handler) {
  const WidgetDescr widget = FindWidget(widget_name);
  widget.CheckValue(value);
  if (handler) widget.CheckHandler(*handler);
  // The new value is in place before the new handler hears anything.
  if (handler) widget.detach();
  widget.setter(value);
  if (handler) widget.attach(*handler);
  ScheduleRendering();
}

void Dialog::SetClick(const std::string& clickable_widget_name, std::function<void()> onClick) {
  Set(clickable_widget_name, std::monostate{}, std::move(onClick));
}

void Dialog::SetChoices(const std::string& choice_widget_name, const std::vector<std::string>& choices) {
  const WidgetDescr widget = FindWidget(choice_widget_name);
  if (!widget.setter_extra) {
    throw WidgetTypeError("the " + std::string(WidgetKindName(widget.kind)) + " '" + choice_widget_name +
                          "' has no choices: only a drop-down list has");
  }
  widget.setter_extra(choices);
  ScheduleRendering();
}

// --- Life

void Dialog::Start() {
  // Returns before any set-up: layers, keyboard and the first image are left to StartShown.
  if (!alreadyPositioned) {
    // Hidden until code shows it (DisplayDialog, a popup).
    started_hidden_ = true;
    node().SetActive(false);
    return;
  }
  StartShown();
}

// The fields get their KeyboardVRInput before StartAutomaticKeyboard, which makes no keyboard if
// it finds none. The state becomes Waiting before the first drawing, because ScheduleRendering
// drops requests in any other state.
void Dialog::StartShown() {
  started_hidden_ = false;
  InstallCullingHook();
  RecSetLayer(UI_layer, true);
  for (ui::InputField* field : node().GetComponentsInChildren<ui::InputField>(true)) {
    if (!field->node().GetComponent<KeyboardVRInput>()) field->node().AddComponent<KeyboardVRInput>();
  }
  StartAutomaticKeyboard();
  if (!renderTexture) RegisterTracker();
  _scheduled = Schedule::Waiting;
  UpdateRenderingOnce();
}

void Dialog::InstallCullingHook() {
  Renderer* renderer = Ombrell::renderer();
  if (!renderer || hooked_renderer == renderer) return;
  // No ordinary camera sees the controls; a camera that sees only their
  // layers (the dialogs' own) is left as it is.
  renderer->before_cull().Add([](Camera& camera) {
    // Clears bits 29 and 30. A camera that sees everything, 0xffffffff, becomes 0x9fffffff; one
    // with only those two layers, 0x60000000, would become 0 and see nothing, so it is skipped.
    const uint32_t mask = camera.culling_mask & 0x9fffffffu;
    if (mask != 0 && mask != camera.culling_mask) camera.culling_mask = mask;
  });
  hooked_renderer = renderer;
  camera_onprecull_set = true;
}

void Dialog::RecSetLayer(int layer, bool includeInactive) { SetLayers(node(), layer, includeInactive); }

void Dialog::Update() {
  ClosePopupsOnTriggerOutside();
  ScheduleWhileAnimating();
}

// An image is drawn only on request, so a fade has to ask for a new one each frame until it ends.
void Dialog::ScheduleWhileAnimating() {
  bool animating = false;
  bool caret_shown = false;
  for (ui::Selectable* control : node().GetComponentsInChildren<ui::Selectable>()) {
    animating = animating || control->fading();
    if (auto* field = dynamic_cast<ui::InputField*>(control)) caret_shown = caret_shown || field->caret_shown();
  }
  // A caret blinks: drawn when it appears and when it goes.
  if (animating || caret_shown != caret_was_shown_) ScheduleRendering();
  caret_was_shown_ = caret_shown;
}

void Dialog::OnEnable() {
  // Wakes only a dialog that was put in the Disabled state. Waiting is set first, as
  // ScheduleRendering would otherwise ignore the request.
  if (_scheduled == Schedule::Disabled) {
    _scheduled = Schedule::Waiting;
    ScheduleRendering();
  }
  if (KeyboardClicker* keyboard = auto_keyboard.get()) keyboard->node().SetActive(true);
}

// Takes back a pending drawing, so that none runs while the dialog is off. The Disabled state
// makes OnEnable ask for a fresh image, which then shows what changed in the meantime.
void Dialog::OnDisable() {
  if (_scheduled == Schedule::PendingRender) {
    Controller::after_controllers_update().Remove(render_now_id_);
    render_now_id_ = 0;
    _scheduled = Schedule::Disabled;
  } else if (_scheduled == Schedule::Waiting) {
    _scheduled = Schedule::Disabled;
  }
  // The keyboard of the dialog's fields hides with it.
  if (KeyboardClicker* keyboard = auto_keyboard.get()) keyboard->node().SetActive(false);
}

void Dialog::OnDestroy() {
  if (_scheduled == Schedule::PendingRender) Controller::after_controllers_update().Remove(render_now_id_);
  // The keyboard was instantiated without a parent, so it is destroyed here explicitly.
  StopAutomaticKeyboard();
}

// --- Drawing

void Dialog::ScheduleRendering() {
  // Many changes before the next controllers' update cost one image: the first request moves the
  // state to PendingRender and the others return here.
  if (_scheduled != Schedule::Waiting) return;
  _scheduled = Schedule::PendingRender;
  // The callback holds a Ref and tests it, because the dialog may be gone by the time it runs.
  Ref<Dialog> self(this);
  render_now_id_ = Controller::after_controllers_update().Add([self](std::span<Controller* const>) {
    if (Dialog* dialog = self.get()) dialog->_RenderNow();
  });
}

void Dialog::_RenderNow() {
  if (_scheduled != Schedule::PendingRender) return;
  // Back to Waiting before the drawing, so that a change made while drawing can schedule another
  // image.
  _scheduled = Schedule::Waiting;
  render_now_id_ = 0;
  UpdateRenderingOnce();
}

std::vector<DialogRenderer*> Dialog::Renderers() const {
  return node().GetComponentsInChildren<DialogRenderer>();
}

// An empty list means both defaults. Otherwise only a null first entry is filled in, and in a
// copy, so the field keeps what was set.
std::vector<std::shared_ptr<const Material>> Dialog::MaterialsToUse() {
  if (materials.empty()) return DefaultMaterials(engine());
  std::vector<std::shared_ptr<const Material>> used = materials;
  if (!used[0]) used[0] = engine().resources().Load<Material>(kDefaultMaterialPath);
  return used;
}

// Draws each active canvas into its image. The controls are on kDrawingLayer just for the drawing
// and return to UI_layer after the loop; errors are caught per canvas, so a failing one does not
// leave the others on the drawing layer.
void Dialog::UpdateRenderingOnce() {
  // The old check stops here and a new one starts after the drawing, so checks do not pile up with
  // every image.
  coro_check.Stop();
  RecSetLayer(kDrawingLayer, false);
  for (ui::Canvas* canvas : node().GetComponentsInChildren<ui::Canvas>()) {
    try {
      auto* renderer = canvas->node().GetComponent<DialogRenderer>();
      if (!renderer) {
        renderer = &canvas->node().AddComponent<DialogRenderer>();
      }
      // Materials and target texture are handed over only while the renderer is not prepared; a
      // later change of these fields does not reach a prepared one from here.
      if (!renderer->prepared()) {
        // Quads are made only for an image of its own that is drawn.
        const bool quads = Ombrell::renderer() != nullptr && renderTexture == nullptr;
        renderer->PrepareForRendering(canvas->pixels_per_unit,
                                      quads ? MaterialsToUse() : std::vector<std::shared_ptr<const Material>>(),
                                      renderTexture);
      }
      renderer->Render(backgroundColor);
      ++render_count_;
    } catch (const std::exception& error) {
      // A panel that cannot be drawn stays as it was; the others go on.
      Log::Error("dialog " + node().PathName() + ": " + error.what());
    }
  }
  RecSetLayer(UI_layer, false);
  // An inactive dialog gets no check; the drawing requested by OnEnable starts it again.
  if (active_and_enabled()) coro_check = StartTask(_CoroCheck());
}

// Looks once a second for a lost image. The first one found is enough, as the whole dialog is
// drawn again; the task can end because UpdateRenderingOnce starts the next.
FrameTask Dialog::_CoroCheck() {
  while (true) {
    co_await WaitRealSeconds(1);
    for (DialogRenderer* renderer : Renderers()) {
      if (renderer->RenderTextureMustBeRecomputed()) {
        Log::Info("lost RenderTexture, recomputing");
        ScheduleRendering();
        co_return;
      }
    }
  }
}

// --- The automatic keyboard

void Dialog::StartAutomaticKeyboard() {
  // An existing keyboard is kept, so repeated calls do not make a second one.
  if (!automaticKeyboard || auto_keyboard) return;
  if (node().GetComponentsInChildren<KeyboardVRInput>().empty()) return;
  Template keyboard_template;
  try {
    keyboard_template = engine().resources().LoadTemplate(kKeyboardPath);
  } catch (const DataError& error) {
    Log::Error("dialog " + node().PathName() + ": missing resource " + kKeyboardPath + ": " + error.what());
    return;
  }
  SceneNode& dialog = node();
  const auto* rect = dialog.GetComponent<ui::RectTransform>();
  // pivot.y is the part of the height below the pivot: a panel 400 high with pivot 0.5 has its
  // bottom edge 200 units down, which TransformVector turns into a world offset. Without a
  // RectTransform the node's own position counts as the edge.
  const float bottom = rect ? rect->rect().height * rect->pivot.y : 0;
  const Vec3 to_bottom = dialog.TransformVector(Vec3(0, bottom, 0));
  const Vec3 forward = dialog.forward();
  // 8 cm in front of the panel's bottom edge and 9 cm below it, tilted
  // towards the player.
  const Vec3 position = dialog.position() - 0.08f * forward - 0.09f * dialog.up() - to_bottom;
  // Only the heading is taken from the dialog, so a leaning panel gets a keyboard at the same
  // fixed tilt.
  const float heading = std::atan2(forward.x, forward.z);
  const Quat rotation = glm::angleAxis(heading, Vec3(0, 1, 0)) * glm::angleAxis(glm::radians(41.6335f), Vec3(1, 0, 0));
  SceneNode& copy = engine().Instantiate(keyboard_template);
  copy.set_position(position);
  copy.set_rotation(rotation);
  copy.SetActive(true);
  auto* keyboard = copy.GetComponent<KeyboardClicker>();
  if (!keyboard) {
    Log::Error(std::string("dialog ") + node().PathName() + ": " + kKeyboardPath + " has no KeyboardClicker");
    // The copy is already in the scene, so it has to be removed when it is of no use.
    copy.Destroy();
    return;
  }
  keyboard->enableTabKey = false;
  keyboard->enableEnterKey = true;
  keyboard->enableEscKey = true;
  Ref<Dialog> self(this);
  keyboard->onKeyboardTyping.Add([self](KeyboardClicker::EKeyState state, const std::string& key) {
    if (Dialog* owner = self.get()) owner->KeyboardTyping(state, key);
  });
  auto_keyboard = keyboard;
}

void Dialog::StopAutomaticKeyboard() {
  if (KeyboardClicker* keyboard = auto_keyboard.get()) keyboard->node().Destroy();
  // Emptied as well, so that StartAutomaticKeyboard can make a new keyboard later.
  auto_keyboard = Ref<KeyboardClicker>();
}

// Sends a key to the selected control if it lies inside this dialog, so a field selected in
// another dialog does not get it, and otherwise to the initial selection. A target without
// KeyboardVRInput drops the key.
void Dialog::KeyboardTyping(KeyboardClicker::EKeyState state, const std::string& key) {
  SceneNode* target = nullptr;
  ui::EventSystem* events = nullptr;
  for (ui::EventSystem* found : engine().FindComponentsOfType<ui::EventSystem>()) {
    events = found;
    break;
  }
  if (events && events->selected() && events->selected()->IsDescendantOf(node())) target = events->selected();
  if (!target) target = initial_selection();
  if (!target) return;
  if (auto* input = target->GetComponent<KeyboardVRInput>()) input->KeyboardTyping(state, key);
  ScheduleRendering();
}

// renderTexture is not among these fields, although the copy constructor carries it over.
void RegisterDialog(ComponentTypes& types) {
  types.Register<Dialog>("Dialog")
      .Field("alreadyPositioned", &Dialog::alreadyPositioned)
      .Field("automaticKeyboard", &Dialog::automaticKeyboard)
      .Field("scrollWholeDialog", &Dialog::scrollWholeDialog)
      .Field("touchpadTouchAct", &Dialog::touchpadTouchAct)
      .Field("unitsPerMeter", &Dialog::unitsPerMeter)
      .Field("materials", &Dialog::materials)
      .Field("backgroundColor", &Dialog::backgroundColor);
}

}  // namespace quillmar
