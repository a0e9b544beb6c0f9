/*
 * Gives the editing tools their cell boxes, overlay templates and access to the selection. The
 * selection lives in the current World and is reached through EditedSelection, so without a World
 * reads find nothing and writes are dropped. A changed selection is stored first and then reported
 * as an event.
 */
#include "tools/edit_helpers.h"

#include <algorithm>
#include <string>

#include "engine/render/render_components.h"
#include "sim/cell_centre.h"
#include "tools/overlay.h"
#include "tools/tool_hooks.h"
#include "world/world.h"

namespace quillmar {

GameTemplates* Templates() {
  return World::services.game_templates;
}

Int3 MinCell(Int3 a, Int3 b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
Int3 MaxCell(Int3 a, Int3 b) {
  return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

Bounds CellsBounds(Int3 a, Int3 b) {
  // Cells (0, 0, 0) and (2, 0, 0), in either order, give a box of 3 by 1 by 1.
  return {CellCentre(MinCell(a, b)) - Vec3(0.5f), CellCentre(MaxCell(a, b)) + Vec3(0.5f)};
}

const Overlay* OverlayOfLook(const TemplateRef& look) {
  GameTemplates* templates = Templates();
  if (templates == nullptr || !look) return nullptr;
  SceneNode& holder = templates->GetTemplateParent();
  const std::string name = "overlay of " + look->name;
  if (const SceneNode* made = holder.FindChild(name)) {
    // The name alone is not enough: a look with the same name but another mesh must not get this
    // overlay, so a new node is made for it.
    if (const auto* renderer = made->GetComponent<MeshRendererComponent>();
        renderer && renderer->mesh == look->mesh) {
      if (const Overlay* overlay = made->GetComponent<Overlay>()) return overlay;
    }
  }
  SceneNode& node = holder.CreateChild(name);
  auto& renderer = node.AddComponent<MeshRendererComponent>();
  renderer.mesh = look->mesh;
  renderer.materials = look->materials;
  return &node.AddComponent<Overlay>();
}

std::vector<Int3>* EditedSelection() {
  World* world = World::current.get();
  return world != nullptr ? &world->selection : nullptr;
}

bool SelectionContains(Int3 cell) {
  const std::vector<Int3>* selection = EditedSelection();
  return selection != nullptr &&
         std::find(selection->begin(), selection->end(), cell) != selection->end();
}

void SetSelection(std::vector<Int3> cells) {
  std::vector<Int3>* selection = EditedSelection();
  // The comparison includes order, so the same cells listed differently count as a change and
  // write an event.
  if (selection == nullptr || *selection == cells) return;
  *selection = std::move(cells);
  // Reads the stored list, because cells has been moved from by now.
  ToolHooks::Emit("selection_changed", Json{{"cells", CellsJson(*selection)}});
}

Json CellJson(Int3 cell) {
  return Json::array({cell.x, cell.y, cell.z});
}

Json CellsJson(const std::vector<Int3>& cells) {
  Json list = Json::array();
  for (const Int3 cell : cells) list.push_back(CellJson(cell));
  return list;
}

}  // namespace quillmar
