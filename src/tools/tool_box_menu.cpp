// The open menu of the tool box: the curved panel placed under the hand,
// the entries growing in, the hand projected on the panel, the highlight
// and the cursor.

#include <cmath>
#include <limits>

#include "engine/ui/label.h"
#include "engine/ui/ui_image.h"
#include "ombrellui/ombrell.h"
#include "tools/guarded_call.h"
#include "tools/tool_selection_ui.h"

namespace quillmar {
namespace {

// Also the axis the menu panel bends around and the axis of the yaw given to the box, so the panel
// stays upright however the hand is tilted.
constexpr Vec3 kUp{0, 1, 0};
// Squared distances: an entry takes the pointer within 5 cm, and keeps its
// highlight while the pointer is within 7.5 cm of any shown entry.
constexpr float kMatchDistance2 = 0.0025f;
constexpr float kKeepDistance2 = 0.005625f;

// The shortest rotation carrying direction `from` onto `to`; identity for
// a zero vector.
Quat FromToRotation(Vec3 from, Vec3 to) {
  // Normalizing a zero vector would give NaN, so such input leaves before the division.
  if (glm::dot(from, from) < 1e-18f || glm::dot(to, to) < 1e-18f) return kIdentityQuat;
  const Vec3 a = glm::normalize(from), b = glm::normalize(to);
  const float cosine = glm::dot(a, b);
  // For opposite directions the cross product vanishes and the general formula has no axis. Any
  // axis perpendicular to the direction serves for the half turn: X cross the direction, or Y
  // cross it when the direction itself lies along X.
  if (cosine < -0.999999f) {
    Vec3 axis = glm::cross(Vec3(1, 0, 0), a);
    if (glm::dot(axis, axis) < 1e-12f) axis = glm::cross(Vec3(0, 1, 0), a);
    return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
  }
  const Vec3 axis = glm::cross(a, b);
  // The unnormalized quaternion (1 + cos, cross product) has the half angle built in. At 90
  // degrees it is (1, axis), which normalizes to cos 45 and sin 45 without calling any
  // trigonometric function.
  return glm::normalize(Quat(1 + cosine, axis.x, axis.y, axis.z));
}

}  // namespace

// Wraps the flat layout round an upright cylinder of radius CURVING_EFFECT whose axis lies that
// far behind the origin. flat.x becomes arc length, flat.y is kept and flat.z is ignored. With a
// radius of 0.5, x = 0.25 gives 0.5 rad and lands near (0.240, y, -0.061).
void ToolSelectionUI::GetCurvingEffect(Vec3 flat, Vec3& bent, Quat& turn) {
  const float theta = flat.x / CURVING_EFFECT;
  bent = Vec3(CURVING_EFFECT * std::sin(theta), flat.y, CURVING_EFFECT * (std::cos(theta) - 1));
  turn = glm::angleAxis(theta, kUp);
}

// The yaw in degrees, from 0 up to but not including 360, of the controller's forward after a tilt
// correction. The correction carries w, a vector leaning from the hand back towards the head, onto
// straight up. A hand right below the head gets no correction, and neither does one when there is
// no head node.
float ToolSelectionUI::GetControllerMainEulerAngle(const Controller& controller) {
  Vec3 u(0);
  if (SceneNode* head = Ombrell::GetHeadTransform()) {
    const Vec3 d = controller.position() - head->position();
    if (glm::dot(d, d) > 1e-9f) u = glm::normalize(d);
  }
  Vec3 w = Vec3(0, 1.2f, 0) - u;
  if (glm::dot(w, w) < 1e-9f) w = Vec3(0);
  const Vec3 f = FromToRotation(w, kUp) * controller.node().forward();
  float yaw = glm::degrees(std::atan2(f.x, f.z));
  // atan2 gives -180 to 180, so -90 becomes 270. A tiny negative angle plus 360 can round to
  // exactly 360 in a float, which the return turns into 0.
  if (yaw < 0) yaw += 360;
  return yaw >= 360 ? 0 : yaw;
}

// ---------------------------------------------------------------- showing

void ToolSelectionUI::ShowGrayedTools() {
  // Only the opening call clears the old highlight. Later calls, made when the highlight or the
  // mirroring changes, must keep it because they redraw around it.
  if (!menu_open) {
    menu_open = true;
    selected_menu_option.reset();
  }
  for (const Ref<GrayTool>& entry : grayed_tools) {
    if (entry) GuardedCall([&] { entry->ToolBoxActivate(); });
  }
  GrayTool* selected = Selected();
  GrayTool::UpdateMaterialColorOnTopLevelTools(grayed_tools, selected);
  // An entry without a name is still marked as selected, but has no label to show.
  if (selected == nullptr || selected->toolName.empty()) {
    if (textHint != nullptr) textHint->SetActive(false);
    if (selected != nullptr) selected->EnsureSelected();
    return;
  }
  selected->EnsureSelected();
  if (textHint != nullptr) PlaceTextHint(*selected);
}

void ToolSelectionUI::PlaceTextHint(GrayTool& entry) {
  SceneNode& hint = *textHint;
  hint.SetActive(true);
  // The pose is taken afresh from the entry on each call, so a hint still parked far away by an
  // earlier call does no harm.
  hint.set_position(entry.node().position());
  hint.set_rotation(entry.node().rotation());
  if (entry.toolNameAlternatePosition) {
    // The offset is turned by the hint's own rotation, so it moves along the label's axes and not
    // along its parent's.
    hint.set_local_position(hint.local_position() + hint.local_rotation() * Vec3(0, 0.02f, 0.052f));
    hint.set_local_rotation(hint.local_rotation() * glm::angleAxis(glm::radians(-12.0f), Vec3(1, 0, 0)));
  }
  const auto labels = hint.GetComponentsInChildren<ui::Label>(true);
  if (!labels.empty()) labels.front()->text = entry.toolName;
  const auto backgrounds = hint.GetComponentsInChildren<ui::UiImage>(true);
  if (!backgrounds.empty()) backgrounds.front()->color = entry.textHintColor;
  // Out of sight until the next physics step, when the new text is laid out.
  const Vec3 local = hint.local_position();
  // The local position was saved on the line before, and the task puts it back. Being local, it
  // stays right if the hint's parent moves during the wait, as the box does on opening.
  hint.set_position(Vec3(0, 2000, 0));
  StartTask(RestoreTextHintAtNextPhysicsStep(local));
}

FrameTask ToolSelectionUI::RestoreTextHintAtNextPhysicsStep(Vec3 local_position) {
  co_await NextPhysicsStep();
  if (textHint != nullptr) textHint->set_local_position(local_position);
}

void ToolSelectionUI::HideGrayedTools() {
  // selected_menu_option is left as it is; the next opening clears it.
  menu_open = false;
  for (const Ref<GrayTool>& entry : grayed_tools) {
    if (entry) entry->ToolBoxDeactivate();
  }
  if (textHint != nullptr) textHint->SetActive(false);
}

void ToolSelectionUI::ShowCursor(Controller& controller) {
  const GrayTool* selected = Selected();
  // With no highlight, or an entry without a template, the hand's cursor is taken away.
  if (selected == nullptr || selected->toolTemplate == nullptr) {
    controller.SetPointer(Template{});
    return;
  }
  if (SceneNode* pointer = controller.SetPointer(Template{&selected->toolTemplate->node()})) {
    pointer->set_local_scale(Vec3(0.04f));
    pointer->set_local_rotation(LookRotation(Vec3(0, 0, -1), kUp));
  }
}

// ---------------------------------------------------------------- pointing

void ToolSelectionUI::Gt_onToolBoxDrag(Controller& controller) {
  // One frame of pointing, for the hand that holds the menu. The box is placed first, since the
  // hand is then measured in the box's frame to give `shift`, which Compare matches against the
  // entries.
  if (!menu_open || menu_ctrl_.get() != &controller) return;
  MoveToolbox(controller);
  ComputeShiftFromFixedToolbox(controller);
  float closest_visible = std::numeric_limits<float>::infinity();
  float closest = std::numeric_limits<float>::infinity();
  std::optional<int32_t> candidate;
  for (size_t i = 0; i < grayed_tools.size(); ++i) {
    Compare(static_cast<int32_t>(i), 0.7f, closest_visible, closest, candidate);
  }
  // No entry was near enough, so the old highlight gets a second try with a stronger discount. The
  // factors apply to squared distances: a tool holds to 0.05 / sqrt(0.15), about 12.9 cm, and a
  // command to about 7.5 cm. This hysteresis keeps the highlight from flickering between entries.
  if (!candidate && selected_menu_option) {
    const GrayTool* selected = Selected();
    const float factor = selected != nullptr && selected->HasCommand() ? 0.45f : 0.15f;
    Compare(*selected_menu_option, factor, closest_visible, closest, candidate);
    if (!candidate && closest_visible < kKeepDistance2) candidate = selected_menu_option;
  }
  if (candidate != selected_menu_option) {
    // The pulse marks arriving on an entry; losing the highlight changes the display without one.
    if (candidate) controller.HapticPulse(kHighlightPulse);
    selected_menu_option = candidate;
    ShowGrayedTools();
    ShowCursor(controller);
  }
  // Runs on every drag frame, not just when the highlight changes.
  if (GrayTool* selected = Selected()) GuardedCall([&] { selected->HoverCmd(controller); });
}

void ToolSelectionUI::MoveToolbox(Controller& controller) {
  // Only as the menu opens: the entry at `shift` comes under the hand and
  // the box then stays where it is.
  if (engine().clock().frame_count() == menu_opened_frame_) {
    const Quat turn = glm::angleAxis(glm::radians(GetControllerMainEulerAngle(controller)), kUp);
    node().set_rotation(turn);
    // Solves for the box origin that puts the box's local point `shift` at the hand. At yaw 0 with
    // shift (0.1, 0, 0), the box sits 0.1 to the negative x side of the hand.
    node().set_position(controller.position() - turn * shift);
  }
  // Entries grow from half size to full size: 0.5 at opening, about 0.975 after 0.1 s.
  const double grown = std::min(std::exp(-30.0 * (Now() - force_move_toolbox)), 1.0);
  const float g = static_cast<float>(1.0 - 0.5 * grown);
  for (const Ref<GrayTool>& entry : grayed_tools) {
    if (!entry) continue;
    // Zero means not recorded yet. The size must be read before the first scaling, or each frame
    // would shrink an already shrunken entry.
    if (entry->original_size == 0) entry->original_size = entry->node().local_scale().y;
    entry->node().set_local_scale(Vec3(g * entry->original_size));
  }
}

void ToolSelectionUI::ComputeShiftFromFixedToolbox(const Controller& controller) {
  // If either return below is taken, this value stays, and its huge distance to the entries drops
  // the highlight too.
  shift = Vec3(0, 0, -100);  // matches nothing
  const Vec3 v = node().InverseTransformPoint(controller.position());
  // Near the cylinder's axis, or behind it, the projection has no usable direction and the
  // division below could blow up.
  if (v.z < -0.495f) return;
  const float a = v.z + CURVING_EFFECT;
  const float b = CURVING_EFFECT / std::sqrt(v.x * v.x + a * a);
  // Between 0.25 m and about 0.714 m from the panel's axis.
  if (b < 0.7f || b > 2.0f) return;
  // Moves the hand radially onto the cylinder and keeps its height. With radius 0.5 and the hand
  // at (0, 0.1, 0.125), a is 0.625 and b is 0.8, giving (0, 0.1, 0).
  shift = Vec3(v.x * b, v.y, a * b - CURVING_EFFECT);
}

void ToolSelectionUI::Compare(int32_t index, float factor, float& closest_visible, float& closest,
                              std::optional<int32_t>& candidate) {
  if (index < 0 || static_cast<size_t>(index) >= grayed_tools.size()) return;
  GrayTool* entry = grayed_tools[static_cast<size_t>(index)].get();
  if (entry == nullptr) return;
  // Offered in this menu: the highlighted tool entry is hidden behind the
  // hand's cursor but still offered.
  const bool shown = entry->ShowTool();
  float d = glm::dot(shift - entry->tool_xyz, shift - entry->tool_xyz);
  // Taken before the discount below, and for disabled entries too, so that the keep test in the
  // caller sees true distances.
  if (d < closest_visible && shown) closest_visible = d;
  if (selected_menu_option == index) d *= factor;
  if (d <= kMatchDistance2 && shown && !entry->ToolDisabled() && d < closest) {
    candidate = index;
    // The stored distance is 1% larger, so a later entry that is equally near, or farther by less
    // than 1%, takes over.
    closest = d * 1.01f;
  }
}

}  // namespace quillmar
