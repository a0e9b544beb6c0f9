#pragma once

// The World: the scene component that shows one level. Its fixed walls are
// merged meshes on child nodes; its blocks, products, inputs, outputs and
// the selection are display cells drawn instanced before each camera
// culls; the welds, the electricity and the tools' guide are line meshes
// copied from the Geometry on display. Every edit makes a new World
// (ReloadWorld), which computes its first Geometry on the background
// dispatcher while the old one stays on screen.
//
// The statics describe the level open now. What the World needs from the
// game around it and that lives elsewhere (saving a model, playing a
// sound, the head and controller poses) comes through the seams below, so
// the World never waits on those parts to exist.

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/engine.h"
#include "engine/render/renderer.h"
#include "engine/scene_component.h"
#include "world/cycle_sounds.h"
#include "world/game_templates.h"
#include "world/world_coll.h"
#include "levels/records.h"
#include "sim/background/bkgnd_thread.h"
#include "sim/geometry.h"
#include "sim/model.h"
#include "tools/undo/undo_redo.h"

namespace quillmar {

class World : public SceneComponent {
 public:
  static constexpr int LAYER_LEVEL_DISPLAY = 10;
  static constexpr double kSaveInterval = 30.0;  // seconds of game time

  // --- What the open level is (shared by all Worlds).
  static std::shared_ptr<Model> model;       // being edited
  static std::shared_ptr<Model> model_base;  // the level's own contents
  static std::shared_ptr<LevelFile> level_file;
  static std::shared_ptr<SolutionFile> solution_file;
  // The undo stacks in use, new with every level or solution opened; the
  // level editor's own pair while the level stays open (none outside it).
  static std::shared_ptr<UndoRedo> undo_redo;
  static std::shared_ptr<UndoRedo> level_editor_undo_redo;
  static bool IsInLevelEditor() { return model && model == model_base; }
  static Int3 prepared_model_min, prepared_model_max;
  // True while a tool holds part of the model out of it (a carried block):
  // the periodic save waits, so no solution is written without it.
  static bool save_on_hold;
  // The game time of the next periodic save. One clock for the open level,
  // not one per World: every edit makes a new World, and a player who edits
  // more often than every 30 seconds must still be saved every 30 seconds.
  // Started by the first World of a level.
  static std::optional<double> next_save_time;
  // The wall-mesh cache kept across rebuilds.
  static std::vector<std::pair<Int3, uint8_t>> most_recent_walls;
  static std::vector<std::shared_ptr<Mesh>> most_recent_wall_meshes;

  // --- The game around the World.
  struct Services {
    Engine* engine = nullptr;
    Renderer* renderer = nullptr;
    GameTemplates* game_templates = nullptr;
    // Saves `model` to its solution or level file; false when it could not
    // (logged), and the model then stays modified for the next save.
    std::function<bool(bool solutions_remain_valid)> save_single_model;
    std::function<void(std::string_view name, Vec3 world_position, float spatial_blend, float delay)> play_3d;
    std::function<void(float fraction)> reduce_music_volume;
    // Makes the Geometry of cycle zero on the background dispatcher; none:
    // the model's own, with the table's product definitions. Tests make it
    // fail.
    std::function<std::shared_ptr<const Geometry>(const Model& model)> build_initial_geometry;
    // Above zero: a Geometry that is due is waited for, this long at most,
    // instead of a frame, so that a replay meets each one at the same frame
    // every run (headless programs at a fixed frame time).
    std::chrono::milliseconds geometry_wait{0};
  };
  static Services services;
  // The displayed World (the newest one once ReloadWorld made it).
  static Ref<World> current;

  // The head, for the sounds' listening point (world space).
  struct HeadPose {
    Vec3 position{0, 1.6f, -1.0f};
    Vec3 forward{0, 0, 1};
  };
  static HeadPose head;
  // A controller as the play highlight sees it (world space), set each
  // frame by whoever reads the controllers.
  struct Pointer {
    int controller_index = 0;
    bool active_and_enabled = false;
    Vec3 position{0};
  };
  std::vector<Pointer> pointers;
  // True while the tool box is shown without its tools activated (its
  // menu is open): no group is highlighted then.
  bool tool_menu_open = false;
  // The render layer this World draws on (its cells, lines and particles):
  // a preview World goes on a layer of its own to be photographed alone.
  int display_layer = LAYER_LEVEL_DISPLAY;
  // Moves the World and what it made below its node to `layer`.
  void SetDisplayLayer(int layer);

  // --- Static operations.
  // Opens a level: its files, its base model and the model being edited,
  // with new undo stacks. The World is rebuilt by the caller.
  static void OpenLevel(std::shared_ptr<LevelFile> level, std::shared_ptr<SolutionFile> solution,
                        std::shared_ptr<Model> base, std::shared_ptr<Model> edited);
  // Forgets the open level, its undo stacks, the services and the wall
  // caches: what a display leaves behind once its Worlds are gone.
  static void ResetStatics();
  // Every new edit of `model`: empties the redos, applies the step, pushes
  // its inverse on the undos and rebuilds the World. Returns the inverse,
  // which a tool keeps to take back a live preview (CancelLastStep).
  static std::shared_ptr<const UndoStep> ApplyForwardStep(UndoStep step);
  // The undo (or redo) button: applies the top step of its stack, pushes the inverse
  // on the other one and rebuilds the World. False for an empty stack.
  static bool UndoOrRedo(bool is_redo);
  // Takes back the live preview `if_equal_to` without leaving a redo, when
  // it is still the last step; else warns "CancelLastStep: not the last
  // step" and changes nothing. The caller rebuilds the World.
  static void CancelLastStep(const UndoStep* if_equal_to);
  // A new World replacing the current one once its Geometry is ready.
  static World& ReloadWorld();
  static Model MakeInitialModel();
  // Saves the model when it changed since the last save that succeeded.
  static void SaveModelChanges();
  // Loads the level's sky ("Bkgnd " + name), or "Bkgnd Red" for an unknown one.
  static void StartLoadingBackgroundScene();

  // --- Instance operations.
  bool FinishedLoading() const;
  // Why the Geometry of cycle zero could not be made, once that is known:
  // the World then never finishes loading.
  std::optional<std::string> LoadFailure() const;
  // The Geometry of cycle zero; the inputs and outputs take their playing
  // look. std::logic_error "world not ready yet" before it exists.
  std::shared_ptr<const Geometry> StartPlaying();
  void UpdateBlocks(std::shared_ptr<const Geometry> geom1, bool show_effects);
  void SetShiftTime(float delta);
  void PlayGeometrySounds(const Geometry& geom1);
  void ManualPickEffect(Vec3 center, int particles, float scale);
  void SetGuideMesh(const LineMesh& mesh);
  void RemoveGuideMesh();
  bool GuideMeshIsActive() const { return guide_active_; }
  // Builds the initial Geometry on this thread and shows it at once.
  void ReloadPreviewWorld();

  bool is_playing() const { return is_playing_; }
  // The selection tool's cells, kept by every rebuild; drawn by the World on
  // screen while this one computes.
  std::vector<Int3> selection;
  std::shared_ptr<const Material> selection_mat;  // set by a tool for one frame, seen by every camera of it
  const std::shared_ptr<const Material>& selection_currently_displayed_mat() const {
    return selection_currently_displayed_mat_;
  }

  // What is on display, for tests and the run loop.
  const std::shared_ptr<const Geometry>& displayed_geometry() const { return displaying_; }
  bool display_prepared() const { return prepared_; }
  const WorldColl* cell(int tag) const { return cells_[static_cast<size_t>(tag)].get(); }
  const std::vector<WorldColl*>& block_cells() const { return block_cells_; }
  const std::vector<WorldColl*>& all_cells() const { return all_cells_; }
  World* old_world() const { return old_world_.get(); }
  const std::vector<SceneNode*>& wall_nodes() const { return wall_nodes_; }
  ParticleEmitter& welding_particles();
  // Draws every cell and line mesh for `camera` now (the before-cull
  // callback); public for benchmarks and tests.
  void DrawForCamera(Camera& camera);
  // The display tag a block is drawn with in `geom`.
  static int DisplayTag(const Block& block, const Geometry& geom);
  // The display computed for the next frame from the Geometry (tests).
  void PrepareGeometry(std::shared_ptr<const Geometry> geometry);

 protected:
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;

 private:
  void StartComputing();
  FrameTask WaitForInitialGeometry();
  FrameTask SaveEveryInterval();
  void ShowPrepared();
  void StopDrawing();
  void PrepareClear();
  void SetWalls(const WallMap& walls);
  void SetInputOutputBlocks(const FixedGeometrySettings& settings);
  void AddBlockTo(WorldColl& coll, const Block& block);
  void AddDisplayProductGroups(WorldColl& sel, WorldColl& selext);
  void ClearHighlightCaches();
  void EmitEffects(const Geometry& geom);
  ParticleEmitter& DebrisEmitter(WorldColl& coll, int slot);
  void DrawLines(Camera& camera, const Mat4& world_matrix);
  World& SelectionShown();
  const std::shared_ptr<const Material>& TakeSelectionMaterial();
  static void CopyLineMesh(const LineMesh& from, Mesh& to, bool& active);

  bool is_playing_ = false;
  bool prepared_ = false;
  std::shared_ptr<const Material> selection_currently_displayed_mat_;
  // selection_mat as the cameras of one frame draw it.
  std::shared_ptr<const Material> selection_frame_mat_;
  int64_t selection_frame_ = -1;
  std::array<std::unique_ptr<WorldColl>, 128> cells_;
  std::vector<WorldColl*> block_cells_;
  std::vector<std::unique_ptr<WorldColl>> io_cells_;
  std::unique_ptr<WorldColl> selection_ext_cell_, selection_cell_;
  std::vector<WorldColl*> all_cells_;
  std::vector<SceneNode*> wall_nodes_;
  std::vector<std::unique_ptr<GroupRotationInfo>> rotation_infos_;  // own copies, filled per frame
  std::vector<std::pair<const Group*, GroupRotationInfo*>> current_group_rotations_;  // in the Geometry's order
  std::unordered_map<const Group*, GroupRotationInfo*> rotation_of_group_;
  std::shared_ptr<const Geometry> displaying_;
  std::vector<std::pair<const Group*, std::vector<const Block*>>> cache_group_to_blocks_;
  int cache_controller_num_ = -1;
  std::optional<std::vector<const Block*>> cache_controller_highlight_;
  Ref<World> old_world_;
  std::shared_ptr<const Model> initial_model_;
  std::unique_ptr<BkgndThread::Compute<std::shared_ptr<const Geometry>>> compute_geom_;
  std::shared_ptr<const Geometry> initial_geometry_;
  std::optional<CallbackId> draw_callback_;
  std::shared_ptr<Mesh> weld_mesh_, electricity_mesh_, guide_mesh_;
  bool weld_active_ = false, electricity_active_ = false, guide_active_ = false;
  SceneNode* welding_node_ = nullptr;
  SceneNode* fixed_debris_template_ = nullptr;
  std::vector<Ref<SceneNode>> objects_to_destroy_;  // children made by this World
  bool computing_started_ = false;
  bool save_task_started_ = false;
};

}  // namespace quillmar
