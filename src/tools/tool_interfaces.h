#pragma once

// What the components of tool-box entries may offer the tool box, besides
// being a tool (ToolBase): each is looked up on the entry's node.

namespace quillmar {

class Controller;

// Runs the command of an entry chosen with `ctrl`.
class IExecuteCmd {
 public:
  virtual ~IExecuteCmd() = default;
  virtual void Execute(Controller& ctrl) = 0;
};

// Whether the entry is shown in the tool box now (without it: always).
class IOptionalTool {
 public:
  virtual ~IOptionalTool() = default;
  virtual bool ShowTool() = 0;
};

// The entry reacts to being pointed at in the open tool box; HoverReset
// when the tool box opens.
class IHoverCmd {
 public:
  virtual ~IHoverCmd() = default;
  virtual void HoverReset() = 0;
  virtual void Hover(Controller& ctrl) = 0;
};

// Called once on each entry when the tool box starts.
class IStartTool {
 public:
  virtual ~IStartTool() = default;
  virtual void StartTool() = 0;
};

// Whether the entry is disabled in this level (without it: enabled). A
// disabled entry is seen in the menu but never taken.
class IToolDisabled {
 public:
  virtual ~IToolDisabled() = default;
  virtual bool ToolDisabled() = 0;
};

// The block kind an entry places: pointing at a block of that kind and
// pressing the tool-box button picks the entry.
class IBlockKindTool {
 public:
  virtual ~IBlockKindTool() = default;
  virtual int BlockKind() const = 0;
};

}  // namespace quillmar
