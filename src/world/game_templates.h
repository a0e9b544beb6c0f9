#pragma once

// The game's table of display data: block and product looks by display
// tag, the materials of walls, lines, selections and see-through products,
// the skies, the controllers' look, the panels' pointer and the tutorial
// texts. Read from "game/GameTemplates.json" under the data root (product
// looks from "products/ProductTable.json"), then prepared once
// (Initialize): the display variants that are made from other templates
// (the powered conduit, the eviscerator and miller tunnels, the flashing
// output X, the rotator afterglow) and the see-through draws of inputs and
// outputs.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/ref.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "levels/product_table.h"
#include "sim/product_definition.h"

namespace quillmar {

// A look that cells draw instanced: a mesh and its materials (material i
// draws submesh i).
struct DisplayTemplate {
  std::string name;
  std::shared_ptr<const Mesh> mesh;
  std::vector<std::shared_ptr<const Material>> materials;
};
using TemplateRef = std::shared_ptr<const DisplayTemplate>;

// What one batch of a cell draws: a submesh with a material.
struct DrawCall {
  std::shared_ptr<const Material> mat;
  int submesh_index = 0;
  bool cast_shadows = true;
  bool receive_shadows = true;
};

// The controllers' look: the shader and mask of the recoloured HTC Vive
// wand, and what its touchpad shows for each of the tools' icons (the
// default one also dresses the grips).
struct ControllerLookTemplates {
  std::shared_ptr<const Shader> viveShaderController;
  std::shared_ptr<const Texture> viveTexControllerMask;  // none: no mask
  std::shared_ptr<const Material> trackpadDefaultMaterial;
  std::shared_ptr<const Material> cancelButtonMaterial;
  std::shared_ptr<const Material> runButtonMaterial;
  std::shared_ptr<const Material> runFastButtonMaterial;
  std::shared_ptr<const Material> pauseButtonMaterial;
};

struct GameTemplatesError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class GameTemplates {
 public:
  // Reads the table; GameTemplatesError names the file and the bad entry.
  static std::unique_ptr<GameTemplates> Load(Renderer& renderer, const std::filesystem::path& data_root);

  // Prepares the derived fields; once, before any World exists.
  void Initialize();
  bool initialized() const { return initialized_; }

  // `mat` itself unless it uses the standard shader; else its see-through
  // copy, made once per material.
  std::shared_ptr<const Material> GetTransparentVersion(const std::shared_ptr<const Material>& mat,
                                                        bool uses_z_buffer);

  // The engine the template copies live in; set once, before GetTemplateParent.
  void AttachEngine(Engine& engine) { engine_ = &engine; }
  // The hidden holder of template copies: made on first use, kept across
  // scene loads and inactive, so nothing under it is ever shown or runs.
  SceneNode& GetTemplateParent();

  // Whether a level's background names a sky of this table.
  bool IsValidBkgndName(const std::string& name) const;
  std::shared_ptr<const Material> SkyMaterial(const std::string& name) const;

  // Set from the data.
  std::shared_ptr<const Material> blackBackFaceMaterial;
  std::shared_ptr<const Material> conduitLaserMaterial, conduitLaserHighlightMaterial,
      conduitHighlightMaterial, conduitMetalHighlightMaterial;
  std::shared_ptr<const Material> evisceratorMaterial, evisceratorLineMaterial;
  std::shared_ptr<const Material> millLineMeterial;
  std::shared_ptr<const Material> transparentZMaterial;
  std::shared_ptr<const Material> transparentInputMaterial, transparentOutputMaterial;
  TemplateRef frameSelectionTemplate, frameSelectionExtTemplate;
  // The tools' boxes (unit cubes, scaled to the cells they mark): the
  // cells a placement fills, a removal clears, a click would remove, the
  // cell the selection tool points at and the box it stretches.
  TemplateRef frameAddTemplate, frameRemoveTemplate, framePreRemoveTemplate, framePreSelectingTemplate,
      frameSelectingTemplate;
  // The look of a tool its level hides.
  TemplateRef missingToolTemplate;
  std::vector<TemplateRef> prebuiltBlockTemplates;  // by display tag; null where none
  std::vector<ProductDefinition> products;           // rotation masks by kind
  std::vector<TemplateRef> product_templates;        // look of each product kind
  std::vector<std::shared_ptr<const Material>> wallMaterials;
  std::shared_ptr<const Shader> standardShader, standardHighVisShader;
  std::shared_ptr<const Material> generalFadeMaterial;
  std::shared_ptr<const Material> selectionNormalMaterial, selectionActiveMaterial,
      selectionMovingMaterial, selectionGroupMaterial;
  // The template holding one named sound source per sound effect (a
  // resource path, "templates/...").
  std::string soundEffectsTemplate;
  // The tool boxes for editing, for running and for the level editor
  // (template paths; empty until the data has one).
  std::string toolSelectionUI, speedSelectionUI, worldEditorUI;
  ControllerLookTemplates customizeController;
  // The pointer of the panels shown in a level's scene, made with each of
  // them (a template path).
  std::string eventSystemTemplate;
  // The tutorial texts by number (template paths); there are kTutorialTexts.
  static constexpr std::size_t kTutorialTexts = 22;
  std::vector<std::string> tutorials;
  // The panels of the level editor's settings, of sharing and of a solved
  // level (template paths; empty until the data has one).
  std::string levelSettingsTemplate, levelSharingTemplate, levelSuccessTemplate;
  std::vector<std::string> skyboxNames;
  std::vector<std::shared_ptr<const Material>> skyboxMaterials;
  std::shared_ptr<const Material> QLaserMaterial, QWelderMaterial, QGuideMaterial;
  std::shared_ptr<const Material> particleMaterial;  // sparks and debris
  ProductDefinitions shared_definitions;             // the masks as a run shares them

  // Derived by Initialize.
  std::vector<TemplateRef> blockTemplates;
  std::vector<std::vector<DrawCall>> transparent_drawcalls, transp_play_input_drawcalls,
      transp_play_output_drawcalls;
  std::shared_ptr<Material> mat_output_x;
  std::shared_ptr<Material> mat_rotator_afterglow;
  Color mat_rotator_afterglow_color{0, 0, 0, 1};

  Renderer& renderer() const { return *renderer_; }

 private:
  explicit GameTemplates(Renderer& renderer) : renderer_(&renderer) {}
  std::vector<DrawCall> TransparentDrawCalls(const DisplayTemplate& look,
                                             const std::shared_ptr<const Material>& base);

  Renderer* renderer_;
  Engine* engine_ = nullptr;
  Ref<SceneNode> template_parent_;
  bool initialized_ = false;
  // Source material (kept alive) and its see-through version.
  std::map<const Material*, std::pair<std::shared_ptr<const Material>, std::shared_ptr<const Material>>>
      mat_transp_cache_;
  // The coloured copies of the input and output bases, one per colour.
  std::vector<std::pair<Color, std::shared_ptr<const Material>>> input_by_colour_, output_by_colour_;
};

}  // namespace quillmar
