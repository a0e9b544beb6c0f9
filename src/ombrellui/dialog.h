#pragma once

// Dialog: a flat panel of ordinary controls made usable in VR. The panel is
// drawn into an image (by its DialogRenderer) only when asked, and shown on
// a quad. A controller operates it by touching it with its tip: the dialog
// is a hover tracker that turns the controller's events into pointer events
// of the controls (the tip is the pointer, the trigger or the touchpad the
// button, the touchpad's scroll the wheel). Controls are read and written
// by name; a dialog can be shown as a popup in front of a controller, one
// popup at a time, closed by a trigger click elsewhere; its text fields get
// a VR keyboard of their own.
//
// It asks for its image to be drawn again after each event or key it
// passes on, and each frame while a control's look fades or a text
// field's caret blinks; it is drawn at most once a frame, after the
// controllers' update. Each controller inside it has its own pointer.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/component_types.h"
#include "engine/frame_task.h"
#include "engine/ref.h"
#include "engine/render/material.h"
#include "engine/render/render_target.h"
#include "engine/scene_component.h"
#include "engine/ui/events.h"
#include "grid/math.h"
#include "ombrellui/dialog_widgets.h"
#include "ombrellui/handler_list.h"
#include "ombrellui/keyboard_clicker.h"

namespace quillmar {

class Controller;
class DialogRenderer;

class Dialog : public SceneComponent {
 public:
  enum class Schedule { Starting = 0, Waiting = 1, Disabled = 2, PendingRender = 3 };
  // The layer of the dialogs' controls; layer 30 holds them while an image
  // is drawn.
  static constexpr int UI_layer = 29;
  static constexpr int kDrawingLayer = 30;
  static constexpr const char* kDefaultMaterialPath = "OmbrellUI/Dialog Material";
  static constexpr const char* kDefaultBackMaterialPath = "OmbrellUI/Dialog Material Back";
  static constexpr const char* kKeyboardPath = "OmbrellUI/Keyboard";
  // Touchpad scrolling is this many times the touchpad's travel.
  static constexpr float kScrollScale = 100;

  Dialog() = default;
  // A copy (a popup) starts afresh: hidden until shown, nothing drawn yet.
  Dialog(const Dialog& other);

  // --- Fields
  bool alreadyPositioned = false;
  bool automaticKeyboard = true;
  bool scrollWholeDialog = false;
  bool touchpadTouchAct = true;
  float unitsPerMeter = 400;
  std::vector<std::shared_ptr<const Material>> materials;
  Color backgroundColor{1, 1, 1, 1};
  RenderTarget* renderTexture = nullptr;  // set by code: drawn into, no quads, no input
  TaskHandle coro_check;
  Schedule _scheduled = Schedule::Starting;
  // The pointer of each controller inside the dialog, by controller index.
  struct Pointer {
    ui::PointerEventData pevent;
    Ref<SceneNode> current_pressed;  // held down by this controller's button
  };
  std::map<int, Pointer> pointers;
  Ref<KeyboardClicker> auto_keyboard;

  // --- Static state
  static Ref<Dialog> popupShown;
  static const void* popupRequester;
  // Bit i: controller i's trigger was seen released; bit 8 + i: it pressed
  // outside the popup; bit 16: a popup was just shown.
  static int32_t popupCloseTriggerOutside;
  static bool camera_onprecull_set;

  // --- Controls by name
  // Sets a control's value; with `onChange`, the control's change handlers
  // become `onChange` alone (those of the scene data too), attached after
  // the value is set. Errors name the control, and nothing changes.
  template <class T>
  void Set(const std::string& widget_name, T value) {
    SetValue(widget_name, ToWidgetValue(value), std::nullopt);
  }
  template <class T, class Handler>
  void Set(const std::string& widget_name, T value, Handler onChange) {
    SetValue(widget_name, ToWidgetValue(value), WidgetHandler(std::move(onChange)));
  }
  template <class T>
  T Get(const std::string& widget_name) {
    return GetValue<T>(widget_name);
  }
  // The button's click handlers become `onClick` alone.
  void SetClick(const std::string& clickable_widget_name, std::function<void()> onClick);
  // A drop-down list's options become `choices`, in order.
  void SetChoices(const std::string& choice_widget_name, const std::vector<std::string>& choices);
  WidgetDescr FindWidget(const std::string& widget_name);

  // --- Showing
  // A copy of this dialog shown as popup in front of `controller`; none when
  // the same requester's popup was open (it is closed instead).
  Dialog* MakePopup(Controller& controller, const void* requester = nullptr);
  // The same with the dialog on the node at a path of the scene.
  static Dialog* MakePopup(const std::string& name_in_scene, Controller& controller, const void* requester = nullptr);
  using DialogBuilderDelegate = std::function<Dialog*()>;
  static Dialog* MakePopup(const void* model, const DialogBuilderDelegate& builder, Controller& controller,
                           const void* requester = nullptr);
  // Shows the dialog where it stands, at its scale of unitsPerMeter.
  void DisplayDialog();
  // Draws the image again after the next controllers' update.
  void ScheduleRendering();
  // The automatic keyboard's key handler.
  void KeyboardTyping(KeyboardClicker::EKeyState state, const std::string& key);

  // The layer of every node under the dialog with a canvas or a drawn element.
  void RecSetLayer(int layer, bool includeInactive);
  // The control the dialog selected when shown, or none.
  SceneNode* initial_selection() const { return initial_selection_.get(); }
  // The pointer of a controller inside the dialog, or none.
  Pointer* PointerOf(const Controller& controller);
  // How many images were drawn (for tests and statistics).
  int render_count() const { return render_count_; }

  static std::vector<std::shared_ptr<const Material>> DefaultMaterials(Engine& engine);
  static void ResetStaticsForTests();

 protected:
  void Start() override;
  void Update() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class DialogPointerTest;

  void SetValue(const std::string& widget_name, const WidgetValue& value, std::optional<WidgetHandler> handler);
  template <class T>
  T GetValue(const std::string& widget_name);

  // Start, steps 2 to 6, for a dialog shown (at start, or later after it
  // hid itself at start).
  void StartShown();
  void InstallCullingHook();
  void StartAutomaticKeyboard();
  void StopAutomaticKeyboard();
  void _RenderNow();
  void UpdateRenderingOnce();
  FrameTask _CoroCheck();
  std::vector<DialogRenderer*> Renderers() const;
  std::vector<std::shared_ptr<const Material>> MaterialsToUse();
  void ScheduleWhileAnimating();
  void ClosePopupsOnTriggerOutside();
  FrameTask SelectInitially();
  SceneNode* MakeInitialSelection();
  static void DoShowPopup(Dialog& dialog, Controller& controller);

  // --- The controllers' events (dialog_pointer.cpp)
  void RegisterTracker();
  float GetPriority(Controller& controller);
  bool UpdateCurrentPoint(Pointer& pointer, Vec3 controller_position, bool allow_out_of_bounds);
  bool UpdateHoveringTarget(Pointer& pointer, SceneNode* new_target);
  void OnEnter(Controller& controller);
  void OnLeave(Controller& controller);
  void MouseMove(Controller& controller);
  void MouseDown(Controller& controller);
  void MouseUp(Controller& controller);
  void OnTouchScroll(Controller& controller, Vec2 delta);
  void UpdateCursor(Controller& controller);

  HandlerId render_now_id_ = 0;
  Ref<SceneNode> initial_selection_;
  bool started_hidden_ = false;
  bool caret_was_shown_ = false;
  int render_count_ = 0;
};

template <class T>
T Dialog::GetValue(const std::string& widget_name) {
  const WidgetDescr widget = FindWidget(widget_name);
  const WidgetValue value = widget.getter();
  const WidgetValue wanted = ToWidgetValue(T{});
  if (value.index() != wanted.index()) {
    throw WidgetTypeError("the " + std::string(WidgetKindName(widget.kind)) + " '" + widget_name +
                          "' does not hold that type");
  }
  if constexpr (std::is_same_v<T, std::string>) {
    return std::get<std::string>(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    return std::get<bool>(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(std::get<float>(value));
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(std::get<int32_t>(value));
  } else {
    return T{};
  }
}

void RegisterDialog(ComponentTypes& types);

}  // namespace quillmar
