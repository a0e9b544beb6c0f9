/*
 * Lets callers delete the selection without including the selection tool's header.
 */
#include "tools/selection_removal.h"

#include "tools/selection_tool.h"

namespace quillmar {

void RemoveWholeSelection() { T_Select::RemoveWholeSelection(); }

}  // namespace quillmar
