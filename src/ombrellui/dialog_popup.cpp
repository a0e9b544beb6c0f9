// Showing a dialog: where it stands or as a popup in front of a controller,
// one popup at a time, and closing the popup by a trigger click outside it.

#include <cmath>
#include <stdexcept>

#include "engine/engine.h"
#include "engine/ui/event_system.h"
#include "engine/ui/selectable.h"
#include "ombrellui/controller.h"
#include "ombrellui/dialog.h"
#include "ombrellui/ombrell.h"

namespace quillmar {
namespace {

// Opens dialogs and keeps at most one popup registered, through the static popupShown,
// popupRequester and popupCloseTriggerOutside that all dialogs share. The MakePopup overloads end
// in one that closes the open popup, builds the new dialog, then has DoShowPopup place it, display
// it and record it. From then on ClosePopupsOnTriggerOutside follows the triggers from call to
// call and destroys the popup after a click elsewhere.
constexpr uint32_t kTriggerBit = ButtonBit(EControllerButton::Trigger);
// Keeps the mask nonzero before a trigger has been seen, or the closing check would return early.
// It lies above the two groups of eight controller bits, so controller indexes must stay below 8.
constexpr int32_t kJustShown = 1 << 16;
constexpr float kPopupDistance = 0.15f;

Vec3 Flattened(Vec3 v) { return Vec3(v.x, 0, v.z); }

bool HoversOver(const Controller& controller, const Dialog& dialog) {
  return controller.tracker_hover && controller.tracker_hover->tracker.get() == &dialog;
}

bool PopupGone() {
  Dialog* shown = Dialog::popupShown.get();
  // A popup can still be reached while its destruction is under way, so both flags are asked.
  return !shown || shown->being_destroyed() || shown->node().being_destroyed();
}

// Decides whether to show a popup for `req`; closes the one shown.
bool ShouldShowPopup(const void* req) {
  if (!PopupGone()) {
    Dialog::popupShown->node().Destroy();
    // The same requester asking again only closes its popup, so one button can toggle it; another
    // requester goes on to replace it.
    if (req == Dialog::popupRequester) {
      req = nullptr;
      Dialog::popupShown = Ref<Dialog>();
      Dialog::popupRequester = nullptr;
      Dialog::popupCloseTriggerOutside = 0;
      return false;
    }
  }
  Dialog::popupShown = Ref<Dialog>();
  Dialog::popupRequester = req;
  Dialog::popupCloseTriggerOutside = 0;
  return true;
}

}  // namespace

void Dialog::DisplayDialog() {
  // Written as a negation so that NaN is refused as well.
  if (!(unitsPerMeter > 0)) {
    throw std::invalid_argument("dialog " + node().PathName() + ": unitsPerMeter must be above 0, not " +
                                std::to_string(unitsPerMeter));
  }
  // At 400 units per metre the scale is 0.0025, and a panel 400 units wide measures 1 m.
  node().set_local_scale(Vec3(1.0f / unitsPerMeter));
  alreadyPositioned = true;
  node().SetActive(true);
  // A dialog that hid itself at start has started: it starts shown now.
  if (started_hidden_) StartShown();
  StartTask(SelectInitially());
}

FrameTask Dialog::SelectInitially() {
  co_await EndOfFrame();
  co_await NextPhysicsStep();
  // The dialog may have been hidden during the two waits.
  if (active_and_enabled()) MakeInitialSelection();
}

SceneNode* Dialog::MakeInitialSelection() {
  initial_selection_ = Ref<SceneNode>();
  for (ui::Selectable* control : node().GetComponentsInChildren<ui::Selectable>()) {
    if (!control->IsInteractable()) continue;
    SceneNode* chosen = &control->node();
    initial_selection_ = chosen;
    ui::EventSystem* events = nullptr;
    for (ui::EventSystem* found : engine().FindComponentsOfType<ui::EventSystem>()) {
      events = found;
      break;
    }
    if (events) {
      events->SetSelected(chosen);
    } else {
      // Without an event system the control is sent its Select event directly.
      ui::PointerEventData data;
      ui::Execute(chosen, ui::UiEventKind::Select, data);
    }
    ScheduleRendering();
    return chosen;
  }
  return nullptr;
}

Dialog* Dialog::MakePopup(Controller& controller, const void* requester) {
  Ref<Dialog> model(this);
  return MakePopup(this, [model]() -> Dialog* {
    // Closing the previous popup comes before this builder runs and may have taken the original
    // with it.
    Dialog* original = model.get();
    if (!original) return nullptr;
    SceneNode& copy = original->engine().Instantiate(original->node());
    return copy.GetComponent<Dialog>();
  }, controller, requester);
}

Dialog* Dialog::MakePopup(const std::string& name_in_scene, Controller& controller, const void* requester) {
  SceneNode& found = Ombrell::FindPossiblyInactive(name_in_scene);
  auto* dialog = found.GetComponent<Dialog>();
  if (!dialog) throw MissingComponentError("no Dialog on the node at '" + name_in_scene + "'");
  return dialog->MakePopup(controller, requester);
}

Dialog* Dialog::MakePopup(const void* model, const DialogBuilderDelegate& builder, Controller& controller,
                          const void* requester) {
  // Without a requester the model stands in, so asking twice for the same dialog toggles it.
  if (!ShouldShowPopup(requester ? requester : model)) return nullptr;
  Dialog* dialog = builder();
  if (!dialog) return nullptr;
  DoShowPopup(*dialog, controller);
  return dialog;
}

void Dialog::DoShowPopup(Dialog& dialog, Controller& controller) {
  SceneNode* head = Ombrell::GetHeadTransform();
  const Vec3 h = head ? head->position() : Vec3(0);
  Vec3 v = controller.position() - h;
  // A controller at the head's position gives a zero vector, which cannot be normalized.
  v = glm::length(v) > 1e-5f ? glm::normalize(v) : Vec3(0);
  // Away from the player, upright. A controller that points at the head or
  // straight down has no such direction: the head's own is taken then.
  Vec3 axis = Flattened(controller.forward() + v);
  if (glm::length(axis) <= 1e-5f && head) axis = Flattened(head->forward());
  if (glm::length(axis) <= 1e-5f) axis = Vec3(0, 0, 1);
  axis = glm::normalize(axis);
  dialog.node().set_rotation(LookRotation(axis));
  dialog.node().set_position(controller.position() + kPopupDistance * axis);
  dialog.DisplayDialog();
  // Recorded only after DisplayDialog, which throws on a bad unitsPerMeter.
  popupShown = &dialog;
  popupCloseTriggerOutside = kJustShown;
}

// A click counts only as release, press outside, release. For controller 0 the first release sets
// bit 0, the press clears it and sets bit 8, and the next release finds bit 8 and closes the
// popup. A trigger already held when the popup opens has no bit 0 yet, so letting it go closes
// nothing.
void Dialog::ClosePopupsOnTriggerOutside() {
  if (PopupGone()) {
    popupCloseTriggerOutside = 0;
    return;
  }
  if (popupCloseTriggerOutside == 0) return;
  for (Controller* controller : Ombrell::GetControllers()) {
    const int32_t m = 1 << controller->index();
    const int32_t b = 1 << (8 + controller->index());
    // Moving onto the popup with the trigger still held cancels the pending close.
    if (HoversOver(*controller, *this)) popupCloseTriggerOutside &= ~b;
    if ((controller->bitmask_buttons & kTriggerBit) != 0) {
      if ((popupCloseTriggerOutside & m) != 0) {
        popupCloseTriggerOutside &= ~m;
        if (!HoversOver(*controller, *this)) popupCloseTriggerOutside |= b;
      }
    } else if ((popupCloseTriggerOutside & m) == 0) {
      popupCloseTriggerOutside |= m;
      if ((popupCloseTriggerOutside & b) != 0) {
        popupShown->node().Destroy();
        return;
      }
    }
  }
}

}  // namespace quillmar
