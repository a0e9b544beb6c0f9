// The library's panels and objects as scene data.

#include "ombrellui/library_components.h"

#include "ombrellui/console_viewer.h"
#include "ombrellui/dialog.h"
#include "ombrellui/dialog_renderer.h"
#include "ombrellui/grabbable_object.h"
#include "ombrellui/keyboard_clicker.h"
#include "ombrellui/keyboard_vr_input.h"

namespace quillmar {

void RegisterLibraryComponents(ComponentTypes& types) {
  if (types.Find("Dialog")) return;  // the engine keeps them once registered
  RegisterDialog(types);
  RegisterDialogRenderer(types);
  RegisterKeyboard(types);
  types.Register<KeyboardVRInput>("KeyboardVRInput");
  RegisterGrabbableObject(types);
  RegisterConsoleViewer(types);
}

}  // namespace quillmar
