#pragma once

// What the block and selection tools share: the boxes they mark cells
// with, the selection of the World on display, and the events an edit
// writes to the game's log.

#include <vector>

#include "engine/data_error.h"
#include "engine/render/mesh.h"
#include "grid/int3.h"
#include "grid/rotation_int.h"
#include "world/game_templates.h"

namespace quillmar {

class Overlay;

// The template table of the game's display; none before it is set up.
GameTemplates* Templates();

// The smallest box holding the unit cubes centred on cells a and b.
Bounds CellsBounds(Int3 a, Int3 b);
// The per-axis minimum and maximum of two cells.
Int3 MinCell(Int3 a, Int3 b);
Int3 MaxCell(Int3 a, Int3 b);

// The ghost template made once from a look of the template table (the
// tools' boxes), under the hidden holder of templates; none without a
// table or a look.
const Overlay* OverlayOfLook(const TemplateRef& look);

// The selection of the newest World (the one the tools edit); none
// without a World.
std::vector<Int3>* EditedSelection();
bool SelectionContains(Int3 cell);
// Replaces the selection, writing "selection_changed" when it changes.
void SetSelection(std::vector<Int3> cells);

// [x, y, z], as the events write a cell.
Json CellJson(Int3 cell);
Json CellsJson(const std::vector<Int3>& cells);

}  // namespace quillmar
