/*
 * Greys out a node's renderers by swapping each material for a cached twin, and restores them by
 * the reverse lookup. Two maps shared by all nodes link material and twin, so one material gets
 * one twin however many renderers use it.
 */
#include "tools/grayed_materials.h"

#include "engine/render/render_components.h"
#include "world/world.h"

namespace quillmar {

std::map<const Material*, std::shared_ptr<const Material>> ColorizePointer::normal2grayed_;
std::map<const Material*, std::shared_ptr<const Material>> ColorizePointer::grayed2normal_;

std::shared_ptr<const Material> ColorizePointer::GrayedTwin(const std::shared_ptr<const Material>& material) {
  if (const auto found = normal2grayed_.find(material.get()); found != normal2grayed_.end()) return found->second;
  std::shared_ptr<Material> twin = material->Copy();
  if (const GameTemplates* templates = World::services.game_templates;
      templates != nullptr && material->shader() == templates->standardShader && templates->standardHighVisShader) {
    twin->set_shader(templates->standardHighVisShader);
  }
  if (material->properties().GetVector(property::kColor)) {
    const Color c = material->color();
    // Moves each channel four fifths of the way to mid grey: 1.0 becomes 0.6 and 0.0 becomes 0.4.
    twin->set_color(c + (Color(0.5f, 0.5f, 0.5f, 1.0f) - c) * 0.8f);
  }
  normal2grayed_[material.get()] = twin;
  // Also keeps the original alive, so the address used as key in normal2grayed_ cannot pass to
  // another material.
  grayed2normal_[twin.get()] = material;
  return twin;
}

void ColorizePointer::SetGrayedOutMaterials(SceneNode& node, bool grayed) {
  for (MeshRendererComponent* renderer : node.GetComponentsInChildren<MeshRendererComponent>(true)) {
    for (std::shared_ptr<const Material>& material : renderer->materials) {
      if (!material) continue;
      if (grayed) {
        // Without this test, greying twice would make a twin of the twin.
        if (!IsGrayedTwin(material.get())) material = GrayedTwin(material);
      } else if (const auto original = grayed2normal_.find(material.get()); original != grayed2normal_.end()) {
        material = original->second;
      }
    }
  }
}

void ColorizePointer::ResetForTests() {
  normal2grayed_.clear();
  grayed2normal_.clear();
}

}  // namespace quillmar
