#pragma once

// Controls of a dialog read and written by name: the access record of one
// control, its value and change-handler types, and the errors of a wrong
// name, kind or type. The first kind present on the control's node decides:
// slider (float), text label (string, no change event), text field (string,
// its end-of-edit event), button (no value, its click), toggle (bool),
// drop-down list (int32, the selected index; its options can be replaced).

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillmar {

class SceneNode;

// A control's value: none for a button.
using WidgetValue = std::variant<std::monostate, float, std::string, bool, int32_t>;
// A change handler of the control's kind.
using WidgetHandler = std::variant<std::function<void()>, std::function<void(float)>,
                                   std::function<void(const std::string&)>, std::function<void(bool)>,
                                   std::function<void(int32_t)>>;

enum class WidgetKind { Slider, Label, InputField, Button, Toggle, Dropdown };
std::string_view WidgetKindName(WidgetKind kind);

// A name that names no node below the dialog; the message is the name.
struct MissingComponentError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A node without a supported control; the message is the name.
struct NotImplementedError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A value, handler or operation that the control's kind does not take.
struct WidgetTypeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The access record of one control.
struct WidgetDescr {
  using getter_fn = std::function<WidgetValue()>;
  using setter_fn = std::function<void(const WidgetValue&)>;
  using attach_fn = std::function<void(const WidgetHandler&)>;
  using deleter_fn = std::function<void()>;
  using choices_fn = std::function<void(const std::vector<std::string>&)>;

  getter_fn getter;
  setter_fn setter;
  deleter_fn detach;        // removes every change handler; none for a label
  attach_fn attach;         // adds one; none for a label
  choices_fn setter_extra;  // a drop-down's options; none for the others

  // Not part of the access itself: what the checks before a change read.
  WidgetKind kind = WidgetKind::Button;
  std::string name;

  // WidgetTypeError naming the control when it does not take `value`, or
  // `handler` (when given), so that nothing changes before a wrong call.
  void CheckValue(const WidgetValue& value) const;
  void CheckHandler(const WidgetHandler& handler) const;
};

// The record of the control at `widget_name` below `dialog_node`.
WidgetDescr FindWidget(SceneNode& dialog_node, const std::string& widget_name);

// What Set, Get and a handler of a scene script turn into.
template <class T>
WidgetValue ToWidgetValue(T value) {
  if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, std::nullptr_t>) {
    return std::monostate{};
  } else if constexpr (std::is_same_v<T, bool>) {
    return value;
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<float>(value);
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<int32_t>(value);
  } else {
    return std::string(value);
  }
}

}  // namespace quillmar
