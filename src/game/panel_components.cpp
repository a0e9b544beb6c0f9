/*
 * Makes the three panel component classes known to the engine under their scene data names, once
 * per run.
 */
#include "game/panel_components.h"

#include "game/controllers_dialog.h"
#include "game/vr_dialog.h"
#include "game/vr_keyboard.h"

namespace quillmar {

void RegisterPanelComponents(ComponentTypes& types) {
  if (types.Find("VRDialog")) return;  // the engine keeps them once registered
  types.Register<VRDialog>("VRDialog");
  // The strings are the names scene data uses; they must stay the same even if the C++ members are
  // renamed.
  types.Register<ControllersDialog>("ControllersDialog")
      .Field("lineMaterial", &ControllersDialog::lineMaterial)
      .Field("lineMissMaterial", &ControllersDialog::lineMissMaterial)
      .Field("defaultDistance", &ControllersDialog::defaultDistance);
  types.Register<VRKeyboard>("VRKeyboard")
      .Field("enableTabKey", &VRKeyboard::enableTabKey)
      .Field("enableEnterKey", &VRKeyboard::enableEnterKey);
}

}  // namespace quillmar
