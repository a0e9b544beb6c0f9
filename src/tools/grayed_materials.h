#pragma once

// The greyed-out look of tool-box entries that are not highlighted: each
// material gets a grey twin, made once and kept, so greying a node again
// shows the same twins and un-greying gives back the very materials they
// were made from.

#include <map>
#include <memory>

#include "engine/render/material.h"
#include "engine/scene_node.h"

namespace quillmar {

class ColorizePointer {
 public:
  // Every renderer under `node` (hidden ones too) shows its materials'
  // grey twins, or back its own materials.
  static void SetGrayedOutMaterials(SceneNode& node, bool grayed);
  // The grey twin of `material`: a copy on the high-visibility variant of
  // the standard shader, its colour 80% of the way to middle grey.
  static std::shared_ptr<const Material> GrayedTwin(const std::shared_ptr<const Material>& material);
  static bool IsGrayedTwin(const Material* material) { return grayed2normal_.contains(material); }

  static void ResetForTests();

 private:
  static std::map<const Material*, std::shared_ptr<const Material>> normal2grayed_;
  // The twin's original (kept alive) by twin.
  static std::map<const Material*, std::shared_ptr<const Material>> grayed2normal_;
};

}  // namespace quillmar
