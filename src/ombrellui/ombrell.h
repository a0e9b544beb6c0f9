#pragma once

// Ombrell: the library's process-wide service. It picks the VR manager at
// first use, builds the two controllers on the hand nodes of the rig and runs
// their per-frame update when the manager says the new poses are applied.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ref.h"
#include "engine/scene_node.h"
#include "grid/math.h"

namespace quillmar {

class Camera;
class Controller;
class Engine;
class OmbrellVRManager;
class Renderer;
namespace ui {
class UiPainter;
class WorldPanels;
}  // namespace ui

class Ombrell {
 public:
  // Which manager to make when none is set yet (none: the missing-headset
  // manager). Without a factory the headset is tried.
  using ManagerFactory = std::function<std::unique_ptr<OmbrellVRManager>(Engine&)>;

  // The engine the library works in; must be set before anything else.
  static void SetEngine(Engine& engine);
  static Engine& engine();
  static bool has_engine();
  static void SetManagerFactory(ManagerFactory factory);
  // Sets the manager outright (a forced choice, or a test's scripted input).
  static void SetVRManager(std::unique_ptr<OmbrellVRManager> manager);
  static OmbrellVRManager& GetOmbrellVRManager();
  // The manager if one has been made, without making one.
  static OmbrellVRManager* vr_manager_if_made();

  // The renderer the library draws with: the dialogs' images and the
  // panels shown in the world (the keyboard). Without one every rule runs
  // and nothing is drawn. Set it to none before the renderer goes.
  static void SetRenderer(Renderer* renderer);
  static Renderer* renderer();
  // The panel painter and the world panels on that renderer, made on first
  // use; none without a renderer.
  static ui::UiPainter* ui_painter();
  static ui::WorldPanels* world_panels();

  static SceneNode* GetHeadTransform();
  static SceneNode* GetCameraRigTransform();
  static std::vector<Camera*> GetAllCameras();
  static std::span<Controller* const> GetControllers();
  static void TrySetDefaultCtrlModelActive(Controller& ctrl, bool active);
  static void FadeToColor(Color screen_color, float time);
  static bool TryGetPlayAreaSize(Vec2& size);
  static std::optional<std::string> GetStartupErrorMessage();

  static std::vector<SceneNode*> GetRootNodesAllScenes();
  // The node at a slash-separated path, inactive ones too; empty parts are
  // skipped. Throws std::runtime_error when there is none.
  static SceneNode& FindPossiblyInactive(std::string_view path_in_scene);
  template <class T>
  static std::vector<T*> FindPossiblyInactiveObjectsOfType();

  // A thin box from `from` to `to` for this frame only.
  static void DrawLine(Vec3 from, Vec3 to);
  static void DrawLine(Vec3 from, Vec3 to, Color color);
  // What gives a line made by DrawLine its look; by default a box mesh
  // without collision from the renderer's data, coloured when asked.
  using LineMaker = std::function<void(SceneNode& line, std::optional<Color> color)>;
  static void SetLineMaker(LineMaker maker);

  static void _EnsureStarted();
  static void _OnNewPosesApplied();
  static void _InitTests();
  // Forgets the manager, the controllers and the engine.
  static void ResetForTests();

  static bool controllersReady();

 private:
  static void InitControllers();
  static void DrawOneLine(Vec3 from, Vec3 to, std::optional<Color> color);
};

template <class T>
std::vector<T*> Ombrell::FindPossiblyInactiveObjectsOfType() {
  std::vector<T*> found;
  for (SceneNode* root : GetRootNodesAllScenes()) {
    for (T* component : root->GetComponentsInChildren<T>(true)) found.push_back(component);
  }
  return found;
}

}  // namespace quillmar
