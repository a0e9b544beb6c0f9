// When each tutorial text shows, where, and how it moves.

#include "game/tutorial.h"

#include <array>
#include <cctype>
#include <string>
#include <vector>
#include <cmath>
#include <string_view>

#include "engine/engine.h"
#include "engine/ui/label.h"
#include "levels/records.h"
#include "ombrellui/controller.h"
#include "ombrellui/desktop_simulator.h"
#include "ombrellui/ombrell.h"
#include "sim/block_cast.h"
#include "tools/tool_interfaces.h"
#include "tools/tool_selection_ui.h"
#include "world/world.h"

namespace quillmar {
namespace {

constexpr std::string_view kFirstLevel = "C-CKWECZAUBSL";

// Links a level to the one or two texts it shows; a number2 of -1 means there is no second text.
struct FullLevelTexts {
  std::string_view codename;
  int number;
  int number2;
  bool bob;
};
constexpr std::array<FullLevelTexts, 7> kFullLevels = {{
    {"C-WSVXVOEBUCP", 10, 18, true},
    {"C-BUKFSHXVWAU", 11, 19, true},
    {"C-BSTXOOMFSZL", 12, 20, false},
    {"C-IRQWMPBSFCH", 13, -1, false},
    {"C-BFNOXYLOMXV", 14, -1, false},
    {"C-UGPCDXLFJPR", 15, -1, false},
    {"C-KWAOBNAZGZS", 17, -1, false},
}};

using Replacements = std::vector<std::pair<std::string, std::string>>;

// What the texts say of the A button and the thumbstick, for the Vive's
// touchpad.
const Replacements& ViveWords() {
  static const Replacements words = {
      {"A button", "touchpad"},
      {"Press A again", "Press the touchpad"},
      {"Press \u201cA\u201d", "\u201cTouchpad\u201d"},
      {"Use the thumbstick to help you", "Move your finger on the touchpad"},
  };
  return words;
}

// The same for the desktop simulator, naming its keys; the trigger and
// the grip get their keys too.
const Replacements& DesktopWords() {
  // Built at the first call, so the key names are read once and kept.
  static const Replacements words = [] {
    const std::string face = SimKeyName(SimAction::Primary);
    const std::string stick = SimKeyName(SimAction::StickLeft) + ", " + SimKeyName(SimAction::StickRight) + ", " +
                              SimKeyName(SimAction::StickUp) + " and " + SimKeyName(SimAction::StickDown);
    return Replacements{
        {"A button", face + " key"},
        {"Press A again", "Press " + face + " again"},
        {"Press \u201cA\u201d", "Press \u201c" + face + "\u201d"},
        {"Use the thumbstick to help you", "Use the " + stick + " keys to help you"},
        {"the trigger", "the trigger (" + SimKeyName(SimAction::Trigger) + ")"},
        {"the grip", "the grip (" + SimKeyName(SimAction::Grip) + ")"},
    };
  }();
  return words;
}

// The tool box names its entries with a capital ("Conveyor").
bool IsConveyorTool(std::string_view name) {
  constexpr std::string_view kConveyor = "conveyor";
  if (name.size() != kConveyor.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // The cast matters: std::tolower is undefined for a negative char.
    if (std::tolower(static_cast<unsigned char>(name[i])) != kConveyor[i]) return false;
  }
  return true;
}

// Replaceable hooks. With one_shot empty an action runs at once; with text_factory empty no text
// is ever made.
struct Seams {
  std::function<void(std::function<void()>)> one_shot;
  std::function<SceneNode*(int, SceneNode&)> text_factory;
};
Seams& TheSeams() {
  static Seams seams;
  return seams;
}

void OneShot(std::function<void()> action) {
  if (TheSeams().one_shot) TheSeams().one_shot(std::move(action));
  else action();
}

SceneNode* WorldNode() {
  World* world = World::current.get();
  return world ? &world->node() : nullptr;
}

bool ModelHasBlocks() { return World::model && !World::model->blocks().empty(); }

// A null rotation accepts a conveyor turned any way. The callers use the difference to tell a
// misplaced conveyor from a missing one.
bool ConveyorAt(Int3 cell, const RotationInt* rotation) {
  if (!World::model) return false;
  const auto found = World::model->blocks().find(cell);
  if (found == World::model->blocks().end()) return false;
  const auto* conveyor = AsBlock<ConveyorBlock>(found->second.get());
  return conveyor && (!rotation || conveyor->rotation == *rotation);
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search goes on after the inserted text. "the trigger" becomes "the trigger (key)", which
  // contains the search words again, and restarting at the match would never end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

bool AnyViveController() {
  if (!Ombrell::has_engine()) return false;  // no VR library: no controllers
  for (const Controller* controller : Controller::GetControllers()) {
    if (controller->controller_model == ControllerModel::HTCVive) return true;
  }
  return false;
}

}  // namespace

// The two cells the first level's tutorial asks for, each with the rotation the conveyor must have
// there. StartDynamicTutorial tests them and AddOverlays draws the ghost at them.
const Int3 Tutorial::lvl1_pos1{0, 0, -1};
const Int3 Tutorial::lvl1_pos2{0, 0, 2};
const RotationInt Tutorial::lvl1_rot1{UnitVector3Int::forward, UnitVector3Int::right};
const RotationInt Tutorial::lvl1_rot2{UnitVector3Int::right, UnitVector3Int::back};

Tutorial::Statics& Tutorial::statics() {
  static Statics statics;
  return statics;
}
std::function<void(std::function<void()>)>& Tutorial::one_shot() { return TheSeams().one_shot; }
std::function<SceneNode*(int, SceneNode&)>& Tutorial::text_factory() { return TheSeams().text_factory; }

void Tutorial::ResetForTests() {
  statics() = Statics();
  TheSeams() = Seams();
}

void Tutorial::MaybeStartTutorial(EContext ctx) {
  // Every context drops the ghost first; it comes back only if StartDynamicTutorial still finds a
  // conveyor to place.
  statics().add_overlay = 0;
  if (World::IsInLevelEditor()) {
    RemoveAllTexts();
    return;
  }
  if (!World::level_file) return;
  const std::string& codename = World::level_file->codename;
  if (codename == kFirstLevel) {
    // The context is copied into the action, which may run after this call has returned.
    OneShot([ctx] { StartDynamicTutorial(ctx); });
    return;
  }
  for (const FullLevelTexts& level : kFullLevels) {
    if (level.codename == codename) FullLevel(ctx, level.number, level.number2, level.bob);
  }
}

// Running the level clears the texts and the menu contexts leave them alone. The other contexts,
// such as LoadLevel and CmdStop, bring back whichever text is missing.
void Tutorial::FullLevel(EContext ctx, int number, int number2, bool bob) {
  switch (ctx) {
    case EContext::MiddleRun:
    case EContext::CmdPlay: RemoveAllTexts(); return;
    case EContext::OpenMenu:
    case EContext::CloseMenu: return;
    default: break;
  }
  // Two contexts in one frame queue this twice: each text shows once.
  OneShot([number, number2, bob] {
    if (!HasText(number)) SpawnText(number, bob, false);
    if (number2 >= 0 && !HasText(number2)) SpawnText(number2, bob, false);
  });
}

// Works in two stages. With a conveyor in hand, the texts follow what has been placed in the two
// cells, whatever the context. With none, or at LoadLevel, the context alone decides. World and
// model are checked here again because the call may have been queued.
void Tutorial::StartDynamicTutorial(EContext ctx) {
  Statics& s = statics();
  World* world = World::current.get();
  if (!world || !World::model) return;
  // LoadLevel must get past this test, as it is the one context that can switch the tutorial back
  // on.
  if (ctx != EContext::LoadLevel && s.tutorial_deactivated) return;

  bool holding = false;
  for (ToolController* hand : ToolSelectionUI::GetToolControllers()) {
    if (!hand || !hand->selected_tool_name || !IsConveyorTool(*hand->selected_tool_name)) continue;
    holding = true;
    ToolBase* tool = hand->tool.get();
    // Remembered for AddOverlays, which draws the ghost through this tool. If both hands qualify,
    // the later one is kept.
    if (dynamic_cast<IBlockKindTool*>(tool)) s.t_block_conveyor = tool;
  }

  if (ctx != EContext::LoadLevel && holding) {
    RemoveAllTexts();
    if (world->is_playing()) return;
    // ok1 implies on1, which leaves four outcomes: nothing in the first cell gives text 7 and
    // ghost 1, a wrongly turned conveyor there gives 21 without a ghost, the first right but not
    // the second gives 8 and ghost 2, and both right gives 9. The second cell counts only once the
    // first is right.
    const bool on1 = ConveyorAt(lvl1_pos1, nullptr);
    const bool ok1 = ConveyorAt(lvl1_pos1, &lvl1_rot1);
    const bool ok2 = ConveyorAt(lvl1_pos2, &lvl1_rot2);
    if (ok1 && !ok2) {
      SpawnText(8, true, false);
      s.add_overlay = 2;
      return;
    }
    if (ok1 && ok2) SpawnText(9, true, false);
    if (!ok1 && !on1) {
      SpawnText(7, true, false);
      s.add_overlay = 1;
      return;
    }
    if (!ok1 && on1) SpawnText(21, true, false);
    return;
  }

  switch (ctx) {
    case EContext::LoadLevel:
      RemoveAllTexts();
      s.saw_blocks_going_into_wall = false;
      if (ModelHasBlocks()) {
        // Holds until a LoadLevel finds a model without blocks.
        s.tutorial_deactivated = true;  // a player who already built needs no tutorial
        return;
      }
      for (int text : {0, 1, 16}) SpawnText(text, true, false);
      s.tutorial_deactivated = false;
      return;
    case EContext::OpenMenu:
      if (ModelHasBlocks()) return;
      if (world->is_playing()) {
        if (s.saw_blocks_going_into_wall) SpawnText(4, false, true);
      } else {
        // Text 6 replaces 2 once a run has reached MiddleRun with an empty model. While such a run
        // is still playing, text 4 is used instead.
        SpawnText(s.saw_blocks_going_into_wall ? 6 : 2, false, true);
      }
      return;
    case EContext::CloseMenu:
      // Exactly the texts OpenMenu can spawn, so the others stay up.
      for (int text : {2, 4, 6}) RemoveSingleText(text);
      return;
    case EContext::MiddleRun:
      RemoveAllTexts();
      if (!ModelHasBlocks()) {
        SpawnText(3, true, false);
        s.saw_blocks_going_into_wall = true;
      }
      return;
    case EContext::CmdPlay: RemoveAllTexts(); return;
    case EContext::CmdStop:
      RemoveAllTexts();
      // Depends on the flag set in MiddleRun: a run stopped before that point gets no text here.
      if (!ModelHasBlocks() && s.saw_blocks_going_into_wall) SpawnText(5, true, false);
      return;
    case EContext::PlaceBlock: return;
  }
}

// Does not look for a text of the same number already showing, so a caller that may repeat itself
// asks HasText first, as FullLevel does. Without a World or a factory nothing happens.
void Tutorial::SpawnText(int number, bool bob, bool place_near_menu) {
  SceneNode* parent = WorldNode();
  if (!parent || !TheSeams().text_factory) return;
  SceneNode* text = TheSeams().text_factory(number, *parent);
  if (!text) return;
  auto& tutorial = text->AddComponent<Tutorial>();
  tutorial.number = number;
  tutorial.bob_ = bob;
  tutorial.near_menu_ = place_near_menu;
  statics().any_text_spawned = true;
  ToolHooks::Emit("tutorial_text", {{"number", number}});
}

void Tutorial::RemoveAllTexts() {
  Statics& s = statics();
  // Saves searching the World's children when nothing was spawned since the last full removal.
  // RemoveSingleText leaves the flag set, which costs at most one search that finds nothing.
  if (!s.any_text_spawned) return;
  if (SceneNode* parent = WorldNode()) {
    for (Tutorial* text : parent->GetComponentsInChildren<Tutorial>(true)) {
      // A destroyed text is still found until it is really gone; skipping it keeps the removal
      // from being reported twice.
      if (text->being_destroyed()) continue;
      ToolHooks::Emit("tutorial_text_removed", {{"number", text->number}});
      text->node().Destroy();
    }
  }
  s.any_text_spawned = false;
}

void Tutorial::RemoveSingleText(int number) {
  SceneNode* parent = WorldNode();
  if (!parent) return;
  for (Tutorial* text : parent->GetComponentsInChildren<Tutorial>(true)) {
    if (text->number != number || text->being_destroyed()) continue;
    ToolHooks::Emit("tutorial_text_removed", {{"number", number}});
    text->node().Destroy();
  }
}

bool Tutorial::HasText(int number) {
  SceneNode* parent = WorldNode();
  if (!parent) return false;
  for (const Tutorial* text : parent->GetComponentsInChildren<Tutorial>(true)) {
    // A text on its way out does not count, so the same number can be spawned again in the frame
    // that removed it.
    if (text->number == number && !text->being_destroyed()) return true;
  }
  return false;
}

void Tutorial::AddOverlays() {
  const Statics& s = statics();
  ToolBase* tool = s.t_block_conveyor.get();
  // The tool is checked as well as the step, because it can go away after the step was chosen.
  if ((s.add_overlay != 1 && s.add_overlay != 2) || !tool || tool->being_destroyed()) return;
  // Blinks the ghost: it is drawn for the first kGhostOn of every kGhostPeriod on the engine clock
  // and left out for the rest.
  if (std::fmod(tool->engine().clock().time(), kGhostPeriod) > kGhostOn) return;
  const bool first = s.add_overlay == 1;
  const Int3 cell = first ? lvl1_pos1 : lvl1_pos2;
  const Quat rotation = first ? Quat(lvl1_rot1) : Quat(lvl1_rot2);
  tool->OverlayPointerFade(Vec3(cell.x, cell.y, cell.z) + kGhostOffset, rotation);
}

Tutorial::Wording Tutorial::CurrentWording() {
  // The simulator is tested first, so its key names win whatever controller models are reported.
  // With no manager made, the cast of null fails and the controllers decide.
  if (dynamic_cast<const DesktopVRManager*>(Ombrell::vr_manager_if_made()) != nullptr) return Wording::Desktop;
  return AnyViveController() ? Wording::Vive : Wording::Controllers;
}

std::string Tutorial::Reworded(std::string text, Wording wording) {
  if (wording == Wording::Controllers) return text;
  // The pairs run in list order over the whole text, so a later pair also sees what earlier ones
  // inserted.
  for (const auto& [from, to] : wording == Wording::Vive ? ViveWords() : DesktopWords()) ReplaceAll(text, from, to);
  return text;
}

void Tutorial::Start() {
  node().set_local_scale(Vec3(TEXT_SCALE));
  // The pose as made is the fixed base for Update. For a text near the menu the same numbers serve
  // as an offset from the tool box.
  start_position_ = node().local_position();
  start_rotation_ = node().local_rotation();
  const Wording wording = CurrentWording();
  if (wording == Wording::Controllers) return;
  for (ui::Label* label : node().GetComponentsInChildren<ui::Label>(true)) {
    label->text = Reworded(std::move(label->text), wording);
  }
}

void Tutorial::Update() {
  if (near_menu_) {
    const ToolSelectionUI* box = ToolSelectionUI::OnDisplay();
    // With no box on display the text stays where it was last put.
    if (!box) return;
    const SceneNode& at = box->node();
    // The offset is turned with the box but not scaled by it.
    node().set_position(at.position() + at.rotation() * start_position_);
    node().set_rotation(at.rotation() * start_rotation_);
  } else if (bob_) {
    const float t = static_cast<float>(engine().clock().time());
    // The sine plus 1 runs from 0 to 2, so a text rises by up to twice BOB_AMPLITUDE and never
    // sinks below its start. The number shifts the phase, so texts shown together, such as 0, 1
    // and 16, do not move in step.
    const float lift = (std::sin(BOB_SPEED * t + static_cast<float>(number)) + 1) * BOB_AMPLITUDE;
    // Set from the stored start rather than added to the current position, so the lift cannot
    // build up over frames.
    node().set_local_position(start_position_ + Vec3(0, lift, 0));
  }
}

}  // namespace quillmar
