#include "ombrellui/ombrell.h"

#include <stdexcept>

#include "engine/data_error.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/render/render_components.h"
#include "ombrellui/camera_rig.h"
#include "ombrellui/controller.h"
#include "ombrellui/dialog.h"
#include "ombrellui/grabbable_object.h"
#include "ombrellui/library_components.h"
#include "ombrellui/missing_manager.h"
#include "ombrellui/openxr_manager.h"
#include "ombrellui/timed.h"
#include "ombrellui/vr_manager.h"

namespace quillmar {
namespace {

// The default look of a debug line: the unit box of "OmbrellUI/Line Box"
// with the unlit "OmbrellUI/Line Material", coloured through the renderer's
// property block. With no renderer's data loaded the line stays a bare node.
void MakeLineBox(SceneNode& line, std::optional<Color> color) {
  Resources& resources = line.engine().resources();
  std::shared_ptr<const Mesh> box;
  std::shared_ptr<const Material> material;
  try {
    box = resources.Load<Mesh>("OmbrellUI/Line Box");
    material = resources.Load<Material>("OmbrellUI/Line Material");
  } catch (const DataError&) {
    return;
  }
  auto& drawn = line.AddComponent<MeshRendererComponent>();
  drawn.mesh = std::move(box);
  drawn.materials = {std::move(material)};
  drawn.shadows.cast = drawn.shadows.receive = false;
  if (color) drawn.property_block.SetColor(property::kColor, *color);
}

struct OmbrellState {
  Engine* engine = nullptr;
  Ombrell::ManagerFactory factory;
  std::unique_ptr<OmbrellVRManager> ombrell_vr_manager;
  Ref<SceneNode> drawings;        // lines drawn since the last poses, for the next picture
  Ref<SceneNode> shown_drawings;  // lines of this frame's picture, gone at the next poses
  bool in_controller_update = false;  // lines drawn now are for this frame's picture
  bool controllersReady = false;
  Ref<SceneNode> left_controller;
  Ref<SceneNode> right_controller;
  std::vector<Controller*> controllers;
  Ombrell::LineMaker line_maker = MakeLineBox;
};

OmbrellState& State() {
  static OmbrellState state;
  return state;
}

}  // namespace

void Ombrell::SetEngine(Engine& engine) {
  State().engine = &engine;
  RegisterOmbrellComponents(engine.component_types());
  RegisterLibraryComponents(engine.component_types());
  Timed::SetFrameCounter([&engine] { return engine.clock().frame_count(); });
}

Engine& Ombrell::engine() {
  if (!State().engine) throw std::logic_error("Ombrell: no engine set");
  return *State().engine;
}

bool Ombrell::has_engine() { return State().engine != nullptr; }

void Ombrell::SetManagerFactory(ManagerFactory factory) { State().factory = std::move(factory); }

void Ombrell::SetVRManager(std::unique_ptr<OmbrellVRManager> manager) {
  State().ombrell_vr_manager = std::move(manager);
}

OmbrellVRManager* Ombrell::vr_manager_if_made() { return State().ombrell_vr_manager.get(); }

OmbrellVRManager& Ombrell::GetOmbrellVRManager() {
  OmbrellState& state = State();
  if (!state.ombrell_vr_manager) {
    // The headset when a runtime and a supported headset answer; else the
    // missing-headset manager explains.
    state.ombrell_vr_manager = state.factory ? state.factory(engine()) : TryHeadsetManager(engine());
    if (!state.ombrell_vr_manager) state.ombrell_vr_manager = std::make_unique<Ombrell_MissingManager>(engine());
  }
  return *state.ombrell_vr_manager;
}

SceneNode* Ombrell::GetHeadTransform() { return GetOmbrellVRManager().head_transform.get(); }
SceneNode* Ombrell::GetCameraRigTransform() { return GetOmbrellVRManager().camerarig_transform.get(); }
std::vector<Camera*> Ombrell::GetAllCameras() { return GetOmbrellVRManager().all_cameras(); }

std::span<Controller* const> Ombrell::GetControllers() {
  _EnsureStarted();
  return State().controllers;
}

void Ombrell::TrySetDefaultCtrlModelActive(Controller& ctrl, bool active) {
  GetOmbrellVRManager().TrySetDefaultCtrlModelActive(ctrl, active);
}

void Ombrell::FadeToColor(Color screen_color, float time) { GetOmbrellVRManager().FadeToColor(screen_color, time); }

bool Ombrell::TryGetPlayAreaSize(Vec2& size) {
  size = GetOmbrellVRManager().GetPlayAreaSize();
  return size.x > 0 && size.y > 0;
}

std::optional<std::string> Ombrell::GetStartupErrorMessage() {
  return GetOmbrellVRManager().GetStartupErrorMessage();
}

std::vector<SceneNode*> Ombrell::GetRootNodesAllScenes() {
  std::vector<SceneNode*> roots;
  for (SceneNode* root : engine().RootNodesAllScenes()) {
    if (root) roots.push_back(root);
  }
  return roots;
}

SceneNode& Ombrell::FindPossiblyInactive(std::string_view path_in_scene) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path_in_scene.size()) {
    std::size_t slash = path_in_scene.find('/', start);
    if (slash == std::string_view::npos) slash = path_in_scene.size();
    if (slash > start) parts.push_back(path_in_scene.substr(start, slash - start));
    start = slash + 1;
  }
  SceneNode* found = nullptr;
  if (!parts.empty()) {
    for (SceneNode* root : GetRootNodesAllScenes()) {
      if (root->name() == parts[0]) {
        found = root;
        break;
      }
    }
    for (std::size_t i = 1; found && i < parts.size(); ++i) found = found->FindChild(parts[i]);
  }
  if (!found) throw std::runtime_error("No node exists at the path '" + std::string(path_in_scene) + "'");
  return *found;
}

void Ombrell::SetLineMaker(LineMaker maker) { State().line_maker = std::move(maker); }

void Ombrell::DrawLine(Vec3 from, Vec3 to) { DrawOneLine(from, to, std::nullopt); }

void Ombrell::DrawLine(Vec3 from, Vec3 to, Color color) { DrawOneLine(from, to, color); }

void Ombrell::DrawOneLine(Vec3 from, Vec3 to, std::optional<Color> color) {
  OmbrellState& state = State();
  if (!state.engine) return;  // only while the application runs
  // A line drawn by a controller handler, after this frame's poses, is for
  // this frame's picture as one drawn before them is: it goes at the next
  // poses too.
  Ref<SceneNode>& holder = state.in_controller_update ? state.shown_drawings : state.drawings;
  if (!holder) holder = &engine().CreateNode("OmbrellUI drawings");
  SceneNode& line = holder->CreateChild("line");
  line.set_position((from + to) * 0.5f);
  line.set_local_scale(Vec3(0.005f, 0.005f, glm::length(to - from)));
  line.set_rotation(LookRotation(to - from));
  if (state.line_maker) state.line_maker(line, color);
}

void Ombrell::_EnsureStarted() {
  OmbrellState& state = State();
  if (!state.left_controller || !state.right_controller) InitControllers();
}

void Ombrell::InitControllers() {
  OmbrellState& state = State();
  if (!state.controllersReady) {
    OmbrellVRManager& manager = GetOmbrellVRManager();
    Controller::_InitControllers(&manager);
    SceneNode* left = nullptr;
    SceneNode* right = nullptr;
    if (manager.GetControllerTransforms(left, right) && left && right) {
      state.controllers.assign(2, nullptr);
      SceneNode* hands[2] = {left, right};
      for (int index = 0; index < 2; ++index) {
        Controller* controller = hands[index]->GetComponent<Controller>();
        if (!controller) controller = &hands[index]->AddComponent<Controller>();
        controller->_Initialize(index);
        state.controllers[index] = controller;
      }
      state.left_controller = left;
      state.right_controller = right;
      state.controllersReady = true;
      manager.InitializeControllers();
      return;
    }
  }
  state.controllers.clear();
}

void Ombrell::_OnNewPosesApplied() {
  OmbrellState& state = State();
  // A node destroyed now is not drawn in this frame, so the lines drawn
  // since the last poses stay for this frame's picture and go at the next.
  if (SceneNode* shown = state.shown_drawings.get()) shown->Destroy();
  state.shown_drawings = state.drawings;
  state.drawings = Ref<SceneNode>();
  // A hand node destroyed since the last frame takes its controller with
  // it: the array is emptied before anything reads it.
  _EnsureStarted();
  if (state.controllers.empty()) return;
  state.in_controller_update = true;
  struct EndOfUpdate {
    ~EndOfUpdate() { State().in_controller_update = false; }
  } end_of_update;
  Controller::_UpdateAllControllers(state.controllers);
}

void Ombrell::_InitTests() {
  State().controllersReady = false;
  InitControllers();
}

bool Ombrell::controllersReady() { return State().controllersReady; }

void Ombrell::ResetForTests() {
  OmbrellState& state = State();
  state.ombrell_vr_manager.reset();
  state.controllers.clear();
  state.controllersReady = false;
  state.left_controller = Ref<SceneNode>();
  state.right_controller = Ref<SceneNode>();
  state.drawings = Ref<SceneNode>();
  state.shown_drawings = Ref<SceneNode>();
  state.in_controller_update = false;
  state.factory = nullptr;
  state.line_maker = MakeLineBox;
  state.engine = nullptr;
  SetRenderer(nullptr);
  Dialog::ResetStaticsForTests();
  GrabbableObject::ResetStaticsForTests();
  Controller::ResetForTests();
  Timed::ResetForTests();
}

}  // namespace quillmar
