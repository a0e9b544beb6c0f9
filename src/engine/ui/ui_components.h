#pragma once

// Makes the panel components known to scene data, so that panels are
// templates in data/: "RectTransform", "Canvas", "Image", "Label",
// "RectMask", "Button", "Toggle", "Slider", "Scrollbar", "ScrollRect",
// "Dropdown", "InputField", "EventSystem". Fields have the names of the
// members (an image's type is "image_type", since "type" names the
// component); enumerations are read from their names ("MiddleCenter").

#include "engine/component_types.h"

namespace quillmar::ui {

void RegisterUiComponents(ComponentTypes& types);

}  // namespace quillmar::ui
