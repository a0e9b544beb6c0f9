/*
 * Finds the control on a named node below a dialog and wraps it in a record of closures that read
 * it, write it and reach its change event. FindWidget picks the kind and fills the closures;
 * CheckValue and CheckHandler then compare the alternative a variant holds with the one that kind
 * takes. They have to run before the setter or attach, which unpack the variant with std::get and
 * would throw std::bad_variant_access on a wrong type. The closures keep plain pointers and
 * references to the control, so a record must not be used once its control is gone.
 */
#include "ombrellui/dialog_widgets.h"

#include <type_traits>

#include "engine/scene_node.h"
#include "engine/ui/button.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/input_field.h"
#include "engine/ui/label.h"
#include "engine/ui/slider.h"

namespace quillmar {
namespace {

// The value type each kind takes: an index into WidgetValue.
std::size_t ValueIndex(WidgetKind kind) {
  // The numbers follow the order of the alternatives in WidgetValue. WidgetHandler lists its
  // function types in the same order, so CheckHandler uses them too: a slider gives 1, which is
  // float in one variant and void(float) in the other. Reordering either variant means changing
  // this switch and both name tables.
  switch (kind) {
    case WidgetKind::Slider: return 1;
    case WidgetKind::Label:
    case WidgetKind::InputField: return 2;
    case WidgetKind::Toggle: return 3;
    case WidgetKind::Dropdown: return 4;
    case WidgetKind::Button: return 0;
  }
  return 0;
}

const char* ValueTypeName(std::size_t index) {
  static constexpr const char* kNames[] = {"no value", "a float", "a string", "a bool", "an int32"};
  return kNames[index];
}

const char* HandlerTypeName(std::size_t index) {
  static constexpr const char* kNames[] = {"a handler without argument", "a float handler", "a string handler",
                                           "a bool handler", "an int32 handler"};
  return kNames[index];
}

std::string Describe(const WidgetDescr& widget) {
  return "the " + std::string(WidgetKindName(widget.kind)) + " '" + widget.name + "'";
}

// The handler types of the variant are those of the controls' events.
template <class... Args>
void SetDetachAttach(WidgetDescr& widget, ui::UiEvent<Args...>& event) {
  // Detaching empties the whole event, so handlers that were added to the control by other means
  // go as well.
  widget.detach = [&event] { event.RemoveAll(); };
  widget.attach = [&event](const WidgetHandler& handler) {
    event.Add(std::get<std::function<void(Args...)>>(handler));
  };
}

}  // namespace

std::string_view WidgetKindName(WidgetKind kind) {
  switch (kind) {
    case WidgetKind::Slider: return "slider";
    case WidgetKind::Label: return "text label";
    case WidgetKind::InputField: return "text field";
    case WidgetKind::Button: return "button";
    case WidgetKind::Toggle: return "toggle";
    case WidgetKind::Dropdown: return "drop-down list";
  }
  return "control";
}

void WidgetDescr::CheckValue(const WidgetValue& value) const {
  if (kind == WidgetKind::Button) return;  // a button ignores the value
  if (value.index() != ValueIndex(kind)) {
    throw WidgetTypeError(Describe(*this) + " takes " + ValueTypeName(ValueIndex(kind)) + ", not " +
                          ValueTypeName(value.index()));
  }
}

void WidgetDescr::CheckHandler(const WidgetHandler& handler) const {
  // FindWidget gives a label no attach. Without this test a string handler would pass the index
  // comparison below and the caller would then call an empty std::function.
  if (!attach) throw WidgetTypeError(Describe(*this) + " has no change event to handle");
  if (handler.index() != ValueIndex(kind)) {
    throw WidgetTypeError(Describe(*this) + " takes " + HandlerTypeName(ValueIndex(kind)) + ", not " +
                          HandlerTypeName(handler.index()));
  }
}

WidgetDescr FindWidget(SceneNode& dialog_node, const std::string& widget_name) {
  SceneNode* node = dialog_node.Find(widget_name);
  if (!node) throw MissingComponentError(widget_name);
  WidgetDescr widget;
  widget.name = widget_name;
  if (auto* slider = node->GetComponent<ui::Slider>()) {
    widget.kind = WidgetKind::Slider;
    widget.getter = [slider] { return WidgetValue(slider->value()); };
    widget.setter = [slider](const WidgetValue& v) { slider->SetValue(std::get<float>(v)); };
    SetDetachAttach(widget, slider->on_value_changed);
  } else if (auto* label = node->GetComponent<ui::Label>()) {
    widget.kind = WidgetKind::Label;
    widget.getter = [label] { return WidgetValue(label->text); };
    widget.setter = [label](const WidgetValue& v) { label->text = std::get<std::string>(v); };
  } else if (auto* field = node->GetComponent<ui::InputField>()) {
    widget.kind = WidgetKind::InputField;
    widget.getter = [field] { return WidgetValue(field->text()); };
    widget.setter = [field](const WidgetValue& v) { field->SetText(std::get<std::string>(v)); };
    SetDetachAttach(widget, field->on_end_edit);
  } else if (auto* button = node->GetComponent<ui::Button>()) {
    widget.kind = WidgetKind::Button;
    // A default WidgetValue holds std::monostate, index 0, which is what ValueIndex returns for a
    // button.
    widget.getter = [] { return WidgetValue(); };
    widget.setter = [](const WidgetValue&) {};
    SetDetachAttach(widget, button->on_click);
  } else if (auto* toggle = node->GetComponent<ui::Toggle>()) {
    widget.kind = WidgetKind::Toggle;
    widget.getter = [toggle] { return WidgetValue(toggle->is_on); };
    widget.setter = [toggle](const WidgetValue& v) { toggle->SetIsOn(std::get<bool>(v)); };
    SetDetachAttach(widget, toggle->on_value_changed);
  } else if (auto* dropdown = node->GetComponent<ui::Dropdown>()) {
    widget.kind = WidgetKind::Dropdown;
    // The cast selects the int32_t alternative, index 4, which CheckValue and the setter below
    // expect.
    widget.getter = [dropdown] { return WidgetValue(static_cast<int32_t>(dropdown->value())); };
    widget.setter = [dropdown](const WidgetValue& v) { dropdown->SetValue(std::get<int32_t>(v)); };
    SetDetachAttach(widget, dropdown->on_value_changed);
    widget.setter_extra = [dropdown](const std::vector<std::string>& choices) {
      dropdown->ClearOptions();
      dropdown->SetOptions(choices);
    };
  } else {
    // Reached when the node exists but holds none of the six kinds; a name without a node has
    // already thrown MissingComponentError above.
    throw NotImplementedError(widget_name);
  }
  return widget;
}

}  // namespace quillmar
