/*
 * Gives the tools their common ground: the state of the current use, shared by all tools as
 * statics, and the helpers that work in the World's frame. GetPos and GetRot bring a controller
 * into that frame, CellAt snaps to the grid, and the overlay helpers place ghosts there.
 * PlayAtBlock goes the other way, from a cell to world space. InitializeFromBlockType prepares the
 * template from which a tool's ghost is made.
 */
#include "tools/tool_base.h"

#include <cmath>
#include <string>

#include "engine/engine.h"
#include "engine/render/render_components.h"
#include "tools/gray_tool.h"
#include "world/world.h"

namespace quillmar {

int32_t ToolBase::clicking_status = ToolBase::kIdle;
int32_t ToolBase::pressing_status = ~int32_t{0};
int32_t ToolBase::pressing_status_next_frame = ~int32_t{0};
Ref<Controller> ToolBase::follow_ctrl;
Ref<ToolBase> ToolBase::follow_tb;
// While this is null the overlay helpers return null, so callers must expect no overlay.
std::unique_ptr<OverlayList> ToolBase::overlays;
double ToolBase::track_start_time = 0;
Vec3 ToolBase::initial_ctrl_position{0};
std::optional<ETouchpadHighlight> ToolBase::touchpad_override;

namespace {

const SceneNode* WorldNode() {
  const World* world = World::current.get();
  return world != nullptr ? &world->node() : nullptr;
}

}  // namespace

// This takes the World's position, turn and scale off the hand, so one unit is one cell: with an
// unturned World at the origin and scale 0.1, a hand at x = 0.32 reads 3.2, which CellAt makes
// cell 3. Without a World the position stays in world space.
Vec3 ToolBase::GetPos(const Controller& controller) {
  const SceneNode* world = WorldNode();
  return world != nullptr ? world->InverseTransformPoint(controller.position()) : controller.position();
}

// Cells are centred on whole coordinates, so cell 3 reaches from 2.5 to 3.5; as for the halves,
// 2.5 goes to 2 and 3.5 to 4.
Int3 ToolBase::CellAt(Vec3 position) {
  // nearbyint rounds halves to even in the default rounding mode.
  return Int3(static_cast<int32_t>(std::nearbyint(position.x)), static_cast<int32_t>(std::nearbyint(position.y)),
              static_cast<int32_t>(std::nearbyint(position.z)));
}

// A hand that turns together with the World keeps the same value here.
Quat ToolBase::GetRot(const Controller& controller) {
  const SceneNode* world = WorldNode();
  return world != nullptr ? glm::inverse(world->rotation()) * controller.rotation() : controller.rotation();
}

void ToolBase::PlayAtBlock(std::string_view sound_name, Int3 pos) {
  if (!World::services.play_3d) return;
  const Vec3 local(static_cast<float>(pos.x), static_cast<float>(pos.y), static_cast<float>(pos.z));
  const SceneNode* world = WorldNode();
  World::services.play_3d(sound_name, world != nullptr ? world->TransformPoint(local) : local, 1.0f, 0.0f);
}

Overlay* ToolBase::OverlayPointer(Vec3 position, Quat rotation, const Overlay* overlay_template) {
  if (!overlays || overlay_template == nullptr) return nullptr;
  Overlay* overlay = overlays->NextOverlay(*overlay_template);
  if (overlay != nullptr) overlay->SetPosition(position, rotation);
  return overlay;
}

Overlay* ToolBase::OverlayBoxEdges(const Bounds& bounds, const Overlay* overlay_template) {
  if (!overlays || overlay_template == nullptr) return nullptr;
  Overlay* overlay = overlays->NextOverlay(*overlay_template);
  // This replaces the ghost scale of 0.95 set when the overlay was made, so a template one unit
  // wide fills the bounds exactly. Bounds from -0.5 to 2.5 on an axis give centre 1 and scale 3.
  if (overlay != nullptr) overlay->SetPositionScale(bounds.center(), kIdentityQuat, bounds.max - bounds.min);
  return overlay;
}

GrayTool* ToolBase::Entry() const { return node().GetComponent<GrayTool>(); }

void ToolBase::OverlayPointerFade(Vec3 position, Quat rotation) {
  if (GrayTool* entry = Entry()) OverlayPointer(position, rotation, entry->GetToolTemplateFade());
}

// Templates are shared by name under one holder: the first tool with a tag builds the node and
// later ones find it. It is made from the block's look, else from a copy of the tool's first
// child, else as an empty node.
void ToolBase::InitializeFromBlockType(int tag) {
  GameTemplates* templates = World::services.game_templates;
  if (templates == nullptr) return;
  SceneNode& holder = templates->GetTemplateParent();
  const std::string name = "toolTemplate" + std::to_string(tag);
  // A look the table does not have counts as no look at all.
  TemplateRef look;
  // The sign is tested before the cast, which would turn a negative tag into a huge index.
  if (tag >= 0 && static_cast<size_t>(tag) < templates->blockTemplates.size()) {
    look = templates->blockTemplates[static_cast<size_t>(tag)];
  }
  Overlay* overlay = nullptr;
  if (SceneNode* made = holder.FindChild(name)) {
    overlay = made->GetComponent<Overlay>();
  }
  if (overlay == nullptr) {
    SceneNode* made = nullptr;
    if (look) {
      made = &holder.CreateChild(name);
      auto& renderer = made->AddComponent<MeshRendererComponent>();
      renderer.mesh = look->mesh;
      renderer.materials = look->materials;
    } else if (!node().children().empty()) {
      made = &engine().Instantiate(*node().children().front(), &holder);
      made->set_name(name);
    } else {
      made = &holder.CreateChild(name);
    }
    overlay = made->GetComponent<Overlay>();
    if (overlay == nullptr) overlay = &made->AddComponent<Overlay>();
  }
  if (look) {
    // The tool in the hand looks like its block.
    const auto renderers = node().GetComponentsInChildren<MeshRendererComponent>(true);
    // Only the first renderer takes the block's look; others under the tool keep their own.
    if (!renderers.empty()) {
      renderers.front()->mesh = look->mesh;
      renderers.front()->materials = look->materials;
    }
  }
  if (GrayTool* entry = Entry()) entry->toolTemplate = overlay;
}

void ToolBase::ResetForTests() {
  clicking_status = kIdle;
  pressing_status = ~int32_t{0};
  pressing_status_next_frame = ~int32_t{0};
  follow_ctrl = Ref<Controller>();
  follow_tb = Ref<ToolBase>();
  // OverlayList has no destructor that takes its nodes down, so they are destroyed before the list
  // is dropped.
  if (overlays) overlays->Destroy();
  overlays.reset();
  track_start_time = 0;
  initial_ctrl_position = Vec3(0);
  touchpad_override.reset();
}

}  // namespace quillmar
