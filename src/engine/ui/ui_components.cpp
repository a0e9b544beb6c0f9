/*
 * Binds names in scene data to members of the panel components and teaches the field reader the
 * types of those members. The FieldCodec specialisations turn JSON into enumerations, colour
 * blocks and UTF-32 text, and report bad input through the FieldReader. RegisterUiComponents then
 * lists the components and their fields, with two helpers for the fields that controls and
 * graphics share. The specialisations come before it because C++ wants them declared before the
 * first use that would instantiate the template.
 */
#include "engine/ui/ui_components.h"

#include <array>
#include <string_view>
#include <utility>

#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input_field.h"
#include "engine/ui/label.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/slider.h"
#include "engine/ui/ui_image.h"
#include "engine/ui/utf8.h"

namespace quillmar {
namespace {

// Looks the name up in a table passed by the caller. The match is exact, case included, and `out`
// is written only on a match. N is deduced from the table, so tables of different lengths share
// this code.
template <class E, std::size_t N>
void ReadEnum(const Json& value, const FieldReader& reader, E& out,
              const std::array<std::pair<std::string_view, E>, N>& names) {
  if (!value.is_string()) reader.Fail("expected a name");
  const std::string name = value.get<std::string>();
  for (const auto& [known, e] : names) {
    if (known == name) {
      out = e;
      return;
    }
  }
  // Reached only when no name matched. The message lists the valid ones, as in: unknown value
  // "Clip" (one of Overflow, Truncate).
  std::string list;
  for (const auto& [known, e] : names) list += (list.empty() ? "" : ", ") + std::string(known);
  reader.Fail("unknown value \"" + name + "\" (one of " + list + ")");
}

}  // namespace

// Declared in quillmar and not in quillmar::ui, since a specialisation must stand in a namespace
// that encloses its primary template.
template <>
struct FieldCodec<ui::TextAnchor> {
  static void Read(const Json& value, const FieldReader& reader, ui::TextAnchor& out) {
    using ui::TextAnchor;
    // Keep the array size equal to the number of rows. A larger size still compiles, but fills up
    // with pairs whose name is empty, and an empty string in the data would then match one of
    // them. A smaller size does not compile.
    ReadEnum(value, reader, out,
             std::array<std::pair<std::string_view, TextAnchor>, 9>{{
                 {"UpperLeft", TextAnchor::UpperLeft}, {"UpperCenter", TextAnchor::UpperCenter},
                 {"UpperRight", TextAnchor::UpperRight}, {"MiddleLeft", TextAnchor::MiddleLeft},
                 {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
                 {"LowerLeft", TextAnchor::LowerLeft}, {"LowerCenter", TextAnchor::LowerCenter},
                 {"LowerRight", TextAnchor::LowerRight}}});
  }
};

template <>
struct FieldCodec<ui::TextOverflow> {
  static void Read(const Json& value, const FieldReader& reader, ui::TextOverflow& out) {
    ReadEnum(value, reader, out,
             std::array<std::pair<std::string_view, ui::TextOverflow>, 2>{
                 {{"Overflow", ui::TextOverflow::Overflow}, {"Truncate", ui::TextOverflow::Truncate}}});
  }
};

template <>
struct FieldCodec<ui::ImageType> {
  static void Read(const Json& value, const FieldReader& reader, ui::ImageType& out) {
    ReadEnum(value, reader, out,
             std::array<std::pair<std::string_view, ui::ImageType>, 2>{
                 {{"Simple", ui::ImageType::Simple}, {"Sliced", ui::ImageType::Sliced}}});
  }
};

template <>
struct FieldCodec<ui::SliderDirection> {
  static void Read(const Json& value, const FieldReader& reader, ui::SliderDirection& out) {
    using ui::SliderDirection;
    // A new enumerator needs a row here as well; without one the code still builds, but scene data
    // cannot name it.
    ReadEnum(value, reader, out,
             std::array<std::pair<std::string_view, SliderDirection>, 4>{
                 {{"LeftToRight", SliderDirection::LeftToRight}, {"RightToLeft", SliderDirection::RightToLeft},
                  {"BottomToTop", SliderDirection::BottomToTop}, {"TopToBottom", SliderDirection::TopToBottom}}});
  }
};

template <>
struct FieldCodec<ui::ScrollMovement> {
  static void Read(const Json& value, const FieldReader& reader, ui::ScrollMovement& out) {
    ReadEnum(value, reader, out,
             std::array<std::pair<std::string_view, ui::ScrollMovement>, 2>{
                 {{"Clamped", ui::ScrollMovement::Clamped}, {"Unrestricted", ui::ScrollMovement::Unrestricted}}});
  }
};

// Reads a block in part: only the keys present are written, so {"fade_duration": 0} leaves the
// colours and the multiplier as `out` had them. An unknown key is reported instead of skipped,
// which brings a misspelt colour to light.
template <>
struct FieldCodec<ui::ColorBlock> {
  static void Read(const Json& value, const FieldReader& reader, ui::ColorBlock& out) {
    if (!value.is_object()) reader.Fail("expected the colours of the look states (an object)");
    for (const auto& [key, entry] : value.items()) {
      // Errors inside an entry go through the reader for its key, not the one for the whole block.
      const FieldReader at = reader.At(key);
      if (key == "normal_color") FieldCodec<Vec4>::Read(entry, at, out.normal_color);
      else if (key == "highlighted_color") FieldCodec<Vec4>::Read(entry, at, out.highlighted_color);
      else if (key == "pressed_color") FieldCodec<Vec4>::Read(entry, at, out.pressed_color);
      else if (key == "selected_color") FieldCodec<Vec4>::Read(entry, at, out.selected_color);
      else if (key == "disabled_color") FieldCodec<Vec4>::Read(entry, at, out.disabled_color);
      else if (key == "color_multiplier") FieldCodec<float>::Read(entry, at, out.color_multiplier);
      else if (key == "fade_duration") FieldCodec<float>::Read(entry, at, out.fade_duration);
      else at.Fail("unknown colour of a look state");
    }
  }
};

// JSON text is UTF-8, where a character takes one to four bytes. Decoded, each element is one code
// point, so indices and lengths count code points: "é" is two bytes but one element.
template <>
struct FieldCodec<std::u32string> {
  static void Read(const Json& value, const FieldReader& reader, std::u32string& out) {
    std::string text;
    FieldCodec<std::string>::Read(value, reader, text);
    out = ui::DecodeUtf8(text);
  }
};

namespace ui {
namespace {

// The member pointers belong to Selectable, so T has to derive from it. Being a template, the
// helper works on the builder of any such control, and a field added here reaches all the controls
// that call it.
template <class T>
void SelectableFields(ComponentTypeBuilder<T>& type) {
  type.Field("interactable", &Selectable::interactable)
      .Field("colors", &Selectable::colors)
      .Field("target_graphic", &Selectable::target_graphic);
}

// The same for components that derive from Graphic.
template <class T>
void GraphicFields(ComponentTypeBuilder<T>& type) {
  type.Field("color", &Graphic::color).Field("raycast_target", &Graphic::raycast_target);
}

}  // namespace

// The strings are what scene files contain, so changing one breaks existing panels, while a member
// can be renamed freely as long as its string stays.
void RegisterUiComponents(ComponentTypes& types) {
  types.Register<RectTransform>("RectTransform")
      .Field("anchor_min", &RectTransform::anchor_min)
      .Field("anchor_max", &RectTransform::anchor_max)
      .Field("pivot", &RectTransform::pivot)
      .Field("anchored_position", &RectTransform::anchored_position)
      .Field("size_delta", &RectTransform::size_delta);
  types.Register<Canvas>("Canvas")
      .Field("sorting_layer", &Canvas::sorting_layer)
      .Field("sorting_order", &Canvas::sorting_order)
      .Field("pixels_per_unit", &Canvas::pixels_per_unit);
  // Registered without fields: scene data can add the component but has nothing to set on it.
  types.Register<RectMask>("RectMask");

  // The builder is kept in a variable so that the shared fields and the component's own go to the
  // same registration.
  auto image = types.Register<UiImage>("Image");
  GraphicFields(image);
  image.Field("sprite", &UiImage::sprite).Field("image_type", &UiImage::type).Field("border_scale", &UiImage::border_scale);

  auto label = types.Register<Label>("Label");
  GraphicFields(label);
  label.Field("text", &Label::text)
      .Field("font_size", &Label::font_size)
      .Field("bold", &Label::bold)
      .Field("italic", &Label::italic)
      .Field("alignment", &Label::alignment)
      .Field("wrap", &Label::wrap)
      .Field("overflow", &Label::overflow)
      .Field("line_spacing", &Label::line_spacing)
      .Field("rich_text", &Label::rich_text);

  auto button = types.Register<Button>("Button");
  SelectableFields(button);

  auto toggle = types.Register<Toggle>("Toggle");
  SelectableFields(toggle);
  // `graphic` is a separate field from the `target_graphic` that SelectableFields adds; a panel
  // can set both.
  toggle.Field("is_on", &Toggle::is_on).Field("graphic", &Toggle::graphic);

  auto slider = types.Register<Slider>("Slider");
  SelectableFields(slider);
  // "value" goes to `initial_value`, not to the private `value_`. Slider::OnCreate hands it to
  // SetValue, which clamps it once the bounds are known: with bounds 0 and 10, a value of 15
  // starts at 10. The order of the keys in the data therefore does not matter.
  slider.Field("min_value", &Slider::min_value)
      .Field("max_value", &Slider::max_value)
      .Field("whole_numbers", &Slider::whole_numbers)
      .Field("direction", &Slider::direction)
      .Field("fill_rect", &Slider::fill_rect)
      .Field("handle_rect", &Slider::handle_rect)
      .Field("value", &Slider::initial_value);

  auto scrollbar = types.Register<Scrollbar>("Scrollbar");
  SelectableFields(scrollbar);
  // There is no "value" here, so a scroll bar starts at 0. The size is written straight to the
  // member without moving the handle; Start places it afterwards, at 0 to 0.2 of the track for the
  // default size.
  scrollbar.Field("handle_rect", &Scrollbar::handle_rect)
      .Field("direction", &Scrollbar::direction)
      .Field("size", &Scrollbar::size);

  // Does not go through SelectableFields, so "interactable", "colors" and "target_graphic" are not
  // fields of this component.
  types.Register<ScrollRect>("ScrollRect")
      .Field("content", &ScrollRect::content)
      .Field("viewport", &ScrollRect::viewport)
      .Field("horizontal", &ScrollRect::horizontal)
      .Field("vertical", &ScrollRect::vertical)
      .Field("movement", &ScrollRect::movement)
      .Field("inertia", &ScrollRect::inertia)
      .Field("deceleration_rate", &ScrollRect::deceleration_rate)
      .Field("scroll_sensitivity", &ScrollRect::scroll_sensitivity)
      .Field("horizontal_scrollbar", &ScrollRect::horizontal_scrollbar)
      .Field("vertical_scrollbar", &ScrollRect::vertical_scrollbar);

  auto dropdown = types.Register<Dropdown>("Dropdown");
  SelectableFields(dropdown);
  // "template" is a C++ keyword, so the member behind that name is `template_node`. "value" is
  // stored in `initial_value`, as with the slider.
  dropdown.Field("caption_text", &Dropdown::caption_text)
      .Field("template", &Dropdown::template_node)
      .Field("options", &Dropdown::options)
      .Field("value", &Dropdown::initial_value);
  types.Register<DropdownBlocker>("DropdownBlocker");

  auto field = types.Register<InputField>("InputField");
  SelectableFields(field);
  // The data key "text" fills the member `characters`; `text_component` is a field of its own.
  field.Field("text_component", &InputField::text_component)
      .Field("placeholder", &InputField::placeholder)
      .Field("multi_line", &InputField::multi_line)
      .Field("character_limit", &InputField::character_limit)
      .Field("read_only", &InputField::read_only)
      .Field("select_activates", &InputField::select_activates)
      .Field("caret_color", &InputField::caret_color)
      .Field("selection_color", &InputField::selection_color)
      .Field("text", &InputField::characters);

  types.Register<EventSystem>("EventSystem").Field("drag_threshold", &EventSystem::drag_threshold);
}

}  // namespace ui
}  // namespace quillmar
