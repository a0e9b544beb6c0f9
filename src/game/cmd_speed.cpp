/*
 * The speed items write CmdPlay's static speed, which the run reads each frame, and the cycle
 * label reads its count back. The input-speed selector builds its column once in OnCreate, is
 * centred by HoverReset, scrolled by Hover, and Execute applies the number last hovered. Hover and
 * HoverReset share SetContentPosition, which moves both the selector and its column. The last
 * command swaps the player's model back in and rebuilds the World from it.
 */
#include "game/cmd_speed.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/ui/label.h"
#include "engine/ui/rect_transform.h"
#include "game/cmd_level_editor.h"
#include "game/cmd_play.h"
#include "game/scene_loader.h"
#include "ombrellui/controller.h"
#include "tools/gray_tool.h"
#include "tools/tool_base.h"
#include "tools/tool_selection_ui.h"
#include "tools/undo/undo_step.h"

namespace quillmar {
namespace {

// A panel's rectangle is placed by its anchors; any other node directly.
float LocalHeight(const SceneNode& node) {
  if (const auto* rect = node.GetComponent<ui::RectTransform>()) return rect->anchored_position.y;
  return node.local_position().y;
}

// For a panel the new anchored position is followed by ApplyLayout to place the node; a plain node
// keeps its x and z.
void SetLocalHeight(SceneNode& node, float y) {
  if (auto* rect = node.GetComponent<ui::RectTransform>()) {
    rect->anchored_position.y = y;
    rect->ApplyLayout();
    return;
  }
  Vec3 position = node.local_position();
  position.y = y;
  node.set_local_position(position);
}

}  // namespace

// ---------------------------------------------------------------- CmdSpeed

void CmdSpeed::Execute(Controller&) {
  CmdPlay::current_game_speed = selectGameSpeed;
  ToolSelectionUI* box = SceneLoader::tsel_ui();
  // The box opens again centred on the speed picked.
  if (box != nullptr) box->initialShift = node().local_position();
  ToolBase::touchpad_override = static_cast<ETouchpadHighlight>(touchpadIcon);
  // Only the box is put away here. The run ends by itself when RunGame next reads the stop speed.
  if (selectGameSpeed == CmdPlay::kStopSpeed && box != nullptr) box->AnimateFadeOutToolSelection(Vec3(1, 0, 0));
}

void SpeedBoxCycle::Update() {
  const std::string text = "cycle " + std::to_string(CmdPlay::current_cycles);
  if (label != nullptr && label->text != text) label->text = text;
}

// ---------------------------------------------------------------- CmdSelectSpeed

void CmdSelectSpeed::OnCreate() {
  // Fills the column from its first label, which serves as the number 1 and the pattern for the
  // others. Number n hangs (n - 1) * 60 below it, so 20 ends up 1140 lower.
  if (contentTransform == nullptr) return;
  const std::vector<ui::Label*> labels = contentTransform->GetComponentsInChildren<ui::Label>(/*include_inactive=*/true);
  if (labels.empty()) return;
  SceneNode& pattern = labels.front()->node();
  const float top = LocalHeight(pattern);
  SceneNode* holder = pattern.parent();
  for (int n = 2; n <= LAST_NUMBER; ++n) {
    SceneNode& clone = engine().Instantiate(pattern, holder);
    clone.set_name(std::to_string(n));
    if (auto* label = clone.GetComponent<ui::Label>()) label->text = std::to_string(n);
    SetLocalHeight(clone, top - static_cast<float>(n - 1) * kSpacing);
  }
}

// At its own height the selector shows the model's present number. The hover number is then
// cleared, so Execute changes nothing until Hover has run.
void CmdSelectSpeed::HoverReset() {
  if (!initial_y) initial_y = LocalHeight(node());
  SetContentPosition(*initial_y);
  hover_number = 0;
}

// The height is taken in the parent's space, the one in which the selector's own local height is
// measured.
void CmdSelectSpeed::Hover(Controller& ctrl) {
  const SceneNode* parent = node().parent();
  const float y = parent != nullptr ? parent->InverseTransformPoint(ctrl.position()).y : ctrl.position().y;
  hover_number = SetContentPosition(y);
}

// Turns a height into a column offset `c`, where 0 is the number 1 and each 60 is one more;
// raising the hand lowers the number. With 4 steps set, `d` is 180. At a scale of 0.001 a hand
// 0.04 above `initial_y` gives c = 140, nearest n = 2, c2 = 130 and the number 3, and the selector
// rises by 0.05.
int CmdSelectSpeed::SetContentPosition(float y) {
  if (!initial_y) initial_y = LocalHeight(node());
  const int a = World::model ? World::model->MinInputSteps() : 4;
  const float canvas_scale = canvasTransform != nullptr ? canvasTransform->local_scale().y : 1.0f;
  const float s = canvas_scale * node().local_scale().y;
  const float d = static_cast<float>(a - 1) * kSpacing;
  const float last = static_cast<float>(LAST_NUMBER - 1) * kSpacing;
  // The clamp keeps the result within 1 to LAST_NUMBER however far the hand goes.
  const float c = std::clamp(d - (y - *initial_y) / s, 0.0f, last);
  // Halves go to the even number (the rounding mode's default).
  const int n = static_cast<int>(std::nearbyint(c / kSpacing));
  // Half-way towards the exact place of n: the column snaps gently.
  const float c2 = c + (kSpacing * static_cast<float>(n) - c) * 0.5f;
  const float height = *initial_y + s * (d - c2);
  SetLocalHeight(node(), height);
  // The tool box matches the hand against the selector where it now is.
  if (auto* entry = node().GetComponent<GrayTool>()) entry->tool_xyz.y = height;
  if (contentTransform != nullptr) SetLocalHeight(*contentTransform, c2);
  return n + 1;
}

void CmdSelectSpeed::Execute(Controller&) {
  if (hover_number <= 0 || !World::model) return;
  UndoStep step;
  step.ChangeMinInputSteps(hover_number);
  World::ApplyForwardStep(std::move(step));
}

// ---------------------------------------------------------------- CmdPlayLevel

void CmdPlayLevel::Execute(Controller&) {
  // Has to come before World::model is replaced below, while the edited level is still the current
  // model.
  World::SaveModelChanges();
  if (ToolSelectionUI* box = SceneLoader::tsel_ui()) box->AnimateFadeOutToolSelection(Vec3(-1, 0, 0));
  if (GameTemplates* templates = SceneLoader::game_templates()) {
    SceneLoader::AddToolSelectionUI(templates->toolSelectionUI, /*deselect=*/false);
  }
  // Taken out and left null, the sign that the editor is closed. If no model was put aside, an
  // empty one takes its place.
  std::shared_ptr<Model> player_model = std::exchange(CmdLevelEditor::player_model, nullptr);
  World::model = player_model ? std::move(player_model) : std::make_shared<Model>();
  // The player's undo history does not survive a visit to the editor.
  World::undo_redo = std::make_shared<UndoRedo>();
  World::ReloadWorld();
}

}  // namespace quillmar
