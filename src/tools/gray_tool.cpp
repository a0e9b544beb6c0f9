/*
 * Connects a tool-box entry with whatever its node carries: commands, hover, visibility and
 * disabling are looked up as interfaces on the node at each call, and a missing optional one gives
 * a default. Opening the menu activates the entries that want to be shown. The selected entry is
 * then marked in one of two ways, by hiding if it has a ghost template or by staying ungreyed if
 * it has none.
 */
#include "tools/gray_tool.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/render/render_components.h"
#include "tools/grayed_materials.h"
#include "tools/tool_base.h"
#include "tools/tool_interfaces.h"
#include "world/world.h"

namespace quillmar {

// The copy of an entry (a tool box made from its template) has its own
// faded ghost, made when it is first needed.
GrayTool::GrayTool(const GrayTool& other)
    : SceneComponent(other),
      toolTemplate(other.toolTemplate),
      toolName(other.toolName),
      textHintColor(other.textHintColor),
      tweakVerticalPosition(other.tweakVerticalPosition),
      toolNameAlternatePosition(other.toolNameAlternatePosition),
      isCommand(other.isCommand),
      initiallySelected(other.initiallySelected),
      soundName(other.soundName),
      tool_xyz(other.tool_xyz),
      original_xyz(other.original_xyz),
      original_rotation(other.original_rotation),
      original_size(other.original_size) {}

void GrayTool::ExecuteCmd(Controller& ctrl) {
  if (auto* command = node().GetComponent<IExecuteCmd>()) {
    command->Execute(ctrl);
  } else {
    Log::Error("the tool-box entry \"" + toolName + "\" has no command to run");
  }
}

void GrayTool::HoverCmd(Controller& ctrl) {
  if (auto* hover = node().GetComponent<IHoverCmd>()) hover->Hover(ctrl);
}

bool GrayTool::ShowTool() {
  auto* optional = node().GetComponent<IOptionalTool>();
  // An entry without the interface is always shown.
  return optional == nullptr || optional->ShowTool();
}

bool GrayTool::ToolDisabled() {
  auto* disabled = node().GetComponent<IToolDisabled>();
  return disabled != nullptr && disabled->ToolDisabled();
}

void GrayTool::ToolBoxActivate() {
  if (!ShowTool()) {
    node().SetActive(false);
    return;
  }
  if (auto* hover = node().GetComponent<IHoverCmd>()) hover->HoverReset();
  node().SetActive(true);
}

void GrayTool::ToolBoxDeactivate() { node().SetActive(false); }

bool GrayTool::ToolBoxIsActive() const { return node().active_self(); }

void GrayTool::EnsureSelected() {
  // Entries without a ghost stay visible, since nothing would stand in for them.
  if (toolTemplate != nullptr) node().SetActive(false);
}

ToolBase* GrayTool::Tool() const { return node().GetComponent<ToolBase>(); }

void GrayTool::UpdateMaterialColorOnTopLevelTools(std::span<const Ref<GrayTool>> all, const GrayTool* selected) {
  for (const Ref<GrayTool>& entry : all) {
    if (!entry || entry->toolTemplate != nullptr) continue;
    ColorizePointer::SetGrayedOutMaterials(entry->node(), entry.get() != selected);
  }
}

Overlay* GrayTool::GetToolTemplateFade() {
  if (Overlay* fade = tool_template_fade_.get()) return fade;
  GameTemplates* templates = World::services.game_templates;
  // Without a template table the plain template is returned, or null if there is none. It is not
  // stored as the fade, so OnDestroy cannot destroy a template this entry does not own.
  if (toolTemplate == nullptr || templates == nullptr) return toolTemplate;
  SceneNode& copy = engine().Instantiate(toolTemplate->node(), &templates->GetTemplateParent());
  for (MeshRendererComponent* renderer : copy.GetComponentsInChildren<MeshRendererComponent>(true)) {
    for (auto& material : renderer->materials) {
      // Only the copy's renderers get the see-through materials; the template keeps its own.
      if (material) material = templates->GetTransparentVersion(material, /*uses_z_buffer=*/false);
    }
  }
  Overlay* fade = copy.GetComponent<Overlay>();
  tool_template_fade_ = fade;
  return fade;
}

void GrayTool::OnDestroy() {
  // The fade hangs under the holder of templates, not under this entry, so it would outlive the
  // entry if it were not destroyed here.
  if (Overlay* fade = tool_template_fade_.get()) fade->node().Destroy();
}

}  // namespace quillmar
