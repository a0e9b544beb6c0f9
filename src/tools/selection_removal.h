#pragma once

// Deleting the highlighted selection, as the tool box does when the button
// is pressed while pointing into it: one undo step removing every selected
// cell, in the selection's order; the selection tool's own (T_Select).

namespace quillmar {

// Also applies an empty step for an empty selection; the selection is
// cleared. Nothing without an open level.
void RemoveWholeSelection();

}  // namespace quillmar
