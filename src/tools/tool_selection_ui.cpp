// The tool box's life, its button and what each hand holds.

#include "tools/tool_selection_ui.h"

#include <algorithm>

#include "tools/guarded_call.h"
#include "tools/selection_removal.h"
#include "tools/tool_hooks.h"
#include "tools/tool_interfaces.h"
#include "world/world.h"

namespace quillmar {

// Shared by successive boxes, which is how a new box can give a hand its earlier choice. A deque
// keeps references to its elements valid when more are added at the end.
std::deque<ToolController> ToolSelectionUI::ctrl_info;
Ref<ToolSelectionUI> ToolSelectionUI::on_display_;

namespace {

// Outlives any one box, so a box started later lays itself out with the current setting.
bool tools_are_mirrored = false;

// The World's sparks where a block was picked or removed, once it shows.
void ShowPickEffect(World* world, Int3 cell) {
  if (world == nullptr || !world->active_and_enabled() || !world->display_prepared()) return;
  world->ManualPickEffect(Vec3(static_cast<float>(cell.x), static_cast<float>(cell.y), static_cast<float>(cell.z)),
                          25, 1.0f);
}

}  // namespace

// Copies just the fields that come from scene data. Entries, menu state, activation and the
// painters start fresh, and Start fills them in for the new box.
ToolSelectionUI::ToolSelectionUI(const ToolSelectionUI& other)
    : SceneComponent(other), textHint(other.textHint), initialShift(other.initialShift), emptyTool(other.emptyTool) {}

ToolSelectionUI* ToolSelectionUI::OnDisplay() {
  // A box on its way out counts as none, so a hand seen during its destruction is not given one of
  // its tools.
  ToolSelectionUI* box = on_display_.get();
  return box != nullptr && !box->being_destroyed() ? box : nullptr;
}

// Unscaled, so slowing or pausing game time affects neither the menu's growth nor the order of
// choices.
double ToolSelectionUI::Now() const { return engine().clock().unscaled_time(); }

// ---------------------------------------------------------------- life

void ToolSelectionUI::OnCreate() { on_display_ = this; }

// Prepares the entries, the button, the label's panels and the hands, in that order. At the end
// the choices are made before ActivateTools, because activation looks up each hand's chosen name
// among the entries.
void ToolSelectionUI::Start() {
  grayed_tools.clear();
  for (GrayTool* entry : node().GetComponentsInChildren<GrayTool>(/*include_inactive=*/true)) {
    grayed_tools.emplace_back(entry);
  }
  for (const Ref<GrayTool>& entry : grayed_tools) AdjustGrayTool(*entry);

  // Either hand may use the button while the menu is closed.
  ControllerTracker& tracker = Controller::GlobalTracker(*this);
  tracker.set_isConcurrent(true);
  tracker.onTouchPressDown.Add([this](Controller& c) { Gt_onToolBoxDown(c); });
  tracker.onTouchPressDrag.Add([this](Controller& c) { Gt_onToolBoxDrag(c); });
  tracker.onTouchPressUp.Add([this](Controller& c) { Gt_onToolBoxUp(c); });

  // Without a renderer or a label there is nothing to paint, and both pointers stay empty.
  if (Renderer* renderer = World::services.renderer; renderer != nullptr && textHint != nullptr) {
    painter_ = std::make_unique<ui::UiPainter>(*renderer);
    panels_ = std::make_unique<ui::WorldPanels>(*painter_);
    for (ui::Canvas* canvas : textHint->GetComponentsInChildren<ui::Canvas>(true)) panels_->Add(*canvas);
  }

  // Each hand the box starts with has its choice from the start, so a
  // box's own choices apply to hands it has not yet seen hovering.
  for (Controller* controller : Controller::GetControllers()) {
    if (controller != nullptr) GetToolController(*controller);
  }
  ToolBase::CancelFollowTool();
  HideGrayedTools();
  AutoSelectTools(deselect_any_tool);
  ToolCancel();
  ActivateTools();
}

void ToolSelectionUI::AdjustGrayTool(GrayTool& entry) {
  SceneNode& node = entry.node();
  // The authored pose is saved before LayOut overwrites it on the node. LayOut starts from the
  // saved pose each time, so laying out again never bends an entry twice.
  entry.original_xyz = node.local_position();
  entry.original_rotation = node.local_rotation();
  LayOut(entry);
  if (auto* start = node.GetComponent<IStartTool>()) GuardedCall([&] { start->StartTool(); });
}

void ToolSelectionUI::LayOut(GrayTool& entry) {
  Vec3 flat = entry.original_xyz;
  // Commands keep their places when the box is mirrored; a tool at x = 0.1 moves to x = -0.1.
  if (tools_are_mirrored && !entry.HasCommand()) flat.x = -flat.x;
  Vec3 bent;
  Quat turn;
  GetCurvingEffect(flat, bent, turn);
  // The point the hand must reach includes the vertical tweak, while the node itself is placed
  // without it.
  entry.tool_xyz = bent + Vec3(0, entry.tweakVerticalPosition, 0);
  entry.node().set_local_position(bent);
  entry.node().set_local_rotation(entry.original_rotation * turn);
}

bool ToolSelectionUI::tools_mirrored() { return tools_are_mirrored; }

void ToolSelectionUI::SetToolsMirrored(bool mirrored) {
  if (mirrored == tools_are_mirrored) return;
  tools_are_mirrored = mirrored;
  ToolSelectionUI* box = OnDisplay();
  if (box == nullptr || box->grayed_tools.empty()) return;  // a box not started lays itself out
  for (const Ref<GrayTool>& entry : box->grayed_tools) {
    if (entry && !entry->HasCommand()) LayOut(*entry);
  }
  // The highlight survives this call because the menu is already open.
  if (box->menu_open) box->ShowGrayedTools();  // the label follows its entry
}

void ToolSelectionUI::OnDestroy() {
  // The button's release can no longer close this menu, so the closing is done and reported here.
  if (menu_open) {
    HideGrayedTools();
    if (Controller* hand = menu_ctrl_.get()) ToolHooks::Emit("tool_box_closed", Json{{"hand", ToolHooks::HandName(*hand)}});
    menu_ctrl_ = Ref<Controller>();
  }
  // The tools leave the hands with the box: no ghost, no pointer and no
  // tool of this box outlives it.
  ToolCancel();
  DeactivateTools();
  // The panels were built on the painter, so they go first.
  panels_.reset();
  painter_.reset();
  // A newer box may have registered itself in OnCreate already, and its registration must not be
  // wiped.
  if (on_display_.get() == this) on_display_ = Ref<ToolSelectionUI>();
}

// ---------------------------------------------------------------- the hands

void ToolSelectionUI::ToolCancel() {
  ToolBase::CancelFollowTool();
  // The call above ends the use in progress; this loop also reaches tools that were only hovering
  // in a hand.
  for (ToolController& hand : ctrl_info) hand.Cancel();
}

ToolBase* ToolSelectionUI::GetTool(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= grayed_tools.size()) return nullptr;
  const GrayTool* entry = grayed_tools[static_cast<size_t>(index)].get();
  return entry != nullptr ? entry->Tool() : nullptr;
}

ToolBase* ToolSelectionUI::GetTool(Controller& controller) const { return GetToolController(controller).tool.get(); }

std::vector<ToolController*> ToolSelectionUI::GetToolControllers() {
  std::vector<ToolController*> found;
  for (ToolController& hand : ctrl_info) {
    // Records not bound to a live controller are skipped.
    if (hand.ctrl) found.push_back(&hand);
  }
  return found;
}

// Finds the hand's record and binds it on first sight. If the displayed box has its tools out, the
// new hand is served at once; otherwise the next ActivateTools does it.
ToolController& ToolSelectionUI::GetToolController(Controller& controller) {
  ToolController& hand = controller.GetAdditionalData(ctrl_info);
  if (hand.ctrl.get() != &controller) {
    hand.Initialize(controller);
    if (ToolSelectionUI* box = OnDisplay(); box != nullptr && box->tools_activated_) hand.ActivateTool(box->grayed_tools);
  }
  return hand;
}

void ToolSelectionUI::AutoSelectTools(bool deselect) {
  for (ToolController* hand : GetToolControllers()) hand->AutoSelectTool(grayed_tools, deselect);
}

void ToolSelectionUI::StartupActivate() {
  ToolCancel();
  ActivateTools();
}

// May be called repeatedly. Pointers are cleared on each call, which removes the menu's cursor,
// but overlays, tools and hints are set up only when the tools were away.
void ToolSelectionUI::ActivateTools() {
  const auto controllers = Controller::GetControllers();
  for (Controller* controller : controllers) {
    if (controller != nullptr) controller->SetPointer(Template{});
  }
  if (tools_activated_) return;
  ToolBase::ActivateOverlays();
  for (ToolController* hand : GetToolControllers()) hand->ActivateTool(grayed_tools);
  tools_activated_ = true;
  for (Controller* controller : controllers) {
    if (controller != nullptr) controller->SetControllerHints("", "", "", "Tools", "");
  }
}

void ToolSelectionUI::DeactivateTools() {
  if (tools_activated_) {
    // Cleared before the hands are emptied, so that a controller first seen during the takedown is
    // not handed a tool.
    tools_activated_ = false;
    ToolBase::DeactivateOverlays();
    ToolBase::CancelFollowTool();
    for (ToolController* hand : GetToolControllers()) hand->DeactivateTool();
  }
  // Done even if the tools were already away, since the menu's cursor may still be on a hand.
  for (Controller* controller : Controller::GetControllers()) {
    if (controller == nullptr) continue;
    controller->SetPointer(Template{});
    controller->SetControllerHints("", "", "", "", "", nullptr);
  }
}

void ToolSelectionUI::ControllersUpdate(std::span<Controller* const> controllers) {
  // The tools are away while the menu is open, so nothing hovers or drags behind it.
  if (tools_activated_) ToolBase::ControllersUpdate(controllers);
}

// Applies to one opening only, as OpenMenu clears the timeout. Set at time 100 for 5 seconds, it
// serves a menu opened before 105; after that initialShift is used again.
void ToolSelectionUI::AnchorNextMenuAt(Vec3 local_position, double seconds) {
  modifiedInitialShift = local_position;
  modifiedShiftTimeout = Now() + seconds;
}

// ---------------------------------------------------------------- the button

void ToolSelectionUI::Gt_onToolBoxDown(Controller& controller) {
  // While one hand holds the menu open, the other's button waits.
  if (menu_open && menu_ctrl_ && menu_ctrl_.get() != &controller) return;
  // Uses are cancelled first, then the held tool is told of the press while it is still in the
  // hand, and only then are the hands emptied.
  ToolCancel();
  if (ToolBase* held = GetToolController(controller).tool.get()) {
    GuardedCall([&] { held->HandleClickToolBoxButton(); });
  }
  DeactivateTools();
  // A successful pick has already given the tools back, so the menu stays closed and the coming
  // release has nothing to close.
  if (PickByPointing(controller)) return;
  OpenMenu(controller);
}

// Tries to handle the press from the block at the hand, and returns false to let the menu open.
// Each path returning true must call ActivateTools itself, because Gt_onToolBoxUp leaves early
// when no menu is open.
bool ToolSelectionUI::PickByPointing(Controller& controller) {
  if (!World::model) return false;
  // The hand is rounded to a cell: (2.4, 0.6, -1.2) gives (2, 1, -1).
  const Int3 cell = ToolBase::CellAt(ToolBase::GetPos(controller));
  const BaseBlock* block = World::model->BlockAt(cell);
  if (block == nullptr) return false;
  World* world = World::current.get();
  const GameTemplates* templates = World::services.game_templates;
  // Removal needs both the selection shown in its active material and the pointed cell inside it.
  // Otherwise the block is treated as a kind to pick.
  if (world != nullptr && templates != nullptr && templates->selectionActiveMaterial &&
      world->selection_currently_displayed_mat() == templates->selectionActiveMaterial &&
      std::find(world->selection.begin(), world->selection.end(), cell) != world->selection.end()) {
    ActivateTools();
    GuardedCall([] { RemoveWholeSelection(); });
    ShowPickEffect(world, cell);
    ToolBase::PlayAtBlock("Remove Block", cell);
    return true;
  }
  ToolController& hand = GetToolController(controller);
  // The first entry that fits the block's tag and can be taken wins. An entry the hand already has
  // chosen is passed over, so pointing at the same kind again normally opens the menu.
  for (const Ref<GrayTool>& entry : grayed_tools) {
    if (!entry) continue;
    const auto* kind = entry->node().GetComponent<IBlockKindTool>();
    if (kind == nullptr || kind->BlockKind() != block->Tag()) continue;
    // A kind the level hides gives no tool, even when its entry is seen.
    if (hand.IsSelectedTool(*entry) || !entry->ShowTool() || entry->ToolDisabled()) continue;
    // The name has to be stored before ActivateTools, which looks the tool up by it.
    hand.SetSelectedTool(*entry, Now());
    ActivateTools();
    ShowPickEffect(world, cell);
    ToolBase::PlayAtBlock("Select Tool", cell);
    ToolHooks::Emit("tool_selected", Json{{"hand", ToolHooks::HandName(controller)}, {"tool", entry->toolName}});
    return true;
  }
  return false;
}

// Opens the menu for one hand. The anchor is settled first, then the entries are shown, and the
// first drag step places the box and finds the first highlight. The sound comes after that step
// because it plays at the box's new position.
void ToolSelectionUI::OpenMenu(Controller& controller) {
  previousControllerPos = controller.position();
  // A timeout of zero means no anchor was set.
  shift = modifiedShiftTimeout != 0 && Now() < modifiedShiftTimeout ? modifiedInitialShift : initialShift;
  modifiedShiftTimeout = 0;
  menu_ctrl_ = &controller;
  ShowGrayedTools();
  ShowCursor(controller);
  force_move_toolbox = Now();
  // MoveToolbox compares this with the current frame, so it must be set before the drag call below
  // or the box would not come to the hand.
  menu_opened_frame_ = engine().clock().frame_count();
  Gt_onToolBoxDrag(controller);
  if (World::services.play_3d) World::services.play_3d("Open Tool Selection", node().position(), 1.0f, 0.0f);
  ToolHooks::Emit("tool_box_opened", Json{{"hand", ToolHooks::HandName(controller)}});
  ToolHooks::MaybeStartTutorial(TutorialContext::OpenMenu);
}

void ToolSelectionUI::Gt_onToolBoxUp(Controller& controller) {
  // The release of the other hand's button must not close a menu it does not hold.
  if (menu_open && menu_ctrl_ && menu_ctrl_.get() != &controller) return;
  // Reached after a pick by pointing too, when no menu was open.
  ToolHooks::MaybeStartTutorial(TutorialContext::CloseMenu);
  if (!menu_open) return;
  GrayTool* entry = Selected();
  // Only tools are stored as the hand's choice. After a command the hand gets back the tool it had
  // chosen before.
  if (entry != nullptr && !entry->HasCommand()) {
    GetToolController(controller).SetSelectedTool(*entry, Now());
    ToolHooks::Emit("tool_selected", Json{{"hand", ToolHooks::HandName(controller)}, {"tool", entry->toolName}});
  }
  if (entry != nullptr && World::services.play_3d) {
    // The entry's own sound comes first; without one, the default depends on whether it is a
    // command.
    const std::string sound =
        !entry->soundName.empty() ? entry->soundName : entry->HasCommand() ? "Select Command" : "Select Tool";
    // Played before the command runs, while the entry and its position still exist, as a command
    // may replace the box.
    World::services.play_3d(sound, entry->node().position(), 1.0f, 0.0f);
  }
  if (entry != nullptr && entry->HasCommand()) {
    ToolHooks::Emit("command", Json{{"name", entry->toolName}});
    // A failing command still closes the menu and gives the tools back.
    GuardedCall([&] { entry->ExecuteCmd(controller); });
  }
  // The entry was read and used above, and the choice is already stored, so ActivateTools at the
  // end finds the new tool.
  HideGrayedTools();
  menu_ctrl_ = Ref<Controller>();
  ToolHooks::Emit("tool_box_closed", Json{{"hand", ToolHooks::HandName(controller)}});
  // A command that replaced this box leaves the hands to the new one.
  if (!being_destroyed()) ActivateTools();
}

GrayTool* ToolSelectionUI::Selected() const {
  // Null when nothing is highlighted, when the index is outside the list, or when the entry itself
  // is gone, so callers have to check the result.
  if (!selected_menu_option) return nullptr;
  const auto index = static_cast<size_t>(*selected_menu_option);
  return index < grayed_tools.size() ? grayed_tools[index].get() : nullptr;
}

// Forgets the hands' choices, the displayed box and the mirroring, which would otherwise carry
// over from one test to the next.
void ToolSelectionUI::ResetForTests() {
  ctrl_info.clear();
  on_display_ = Ref<ToolSelectionUI>();
  tools_are_mirrored = false;
}

}  // namespace quillmar
