/*
 * Shows the edited model as a World and replaces that World after edits. ApplyForwardStep and
 * UndoOrRedo change the shared static model and call ReloadWorld, whose new World computes its
 * geometry on a background thread while the old one stays on screen. When the answer is ready the
 * old chain is removed, PrepareGeometry fills the cells, walls and line meshes, and ShowPrepared
 * hooks DrawForCamera to the renderer. UpdateBlocks then switches to another geometry, and
 * SetShiftTime moves the blocks within it. The static members outlive each World and carry the
 * undo history, save clock and wall cache.
 */
#include "world/world.h"

#include <cmath>
#include <random>
#include <stdexcept>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/log.h"
#include "engine/render/render_components.h"
#include "world/wall_meshes.h"
#include "sim/block_cast.h"

namespace quillmar {

std::shared_ptr<Model> World::model;
std::shared_ptr<Model> World::model_base;
std::shared_ptr<LevelFile> World::level_file;
std::shared_ptr<SolutionFile> World::solution_file;
std::shared_ptr<UndoRedo> World::undo_redo;
std::shared_ptr<UndoRedo> World::level_editor_undo_redo;
Int3 World::prepared_model_min;
Int3 World::prepared_model_max;
bool World::save_on_hold = false;
std::optional<double> World::next_save_time;
std::vector<std::pair<Int3, uint8_t>> World::most_recent_walls;
std::vector<std::shared_ptr<Mesh>> World::most_recent_wall_meshes;
World::Services World::services;
Ref<World> World::current;
World::HeadPose World::head;

namespace {

// The product kind shown for kinds the table does not know.
constexpr int KIND_MISSING = 12;

GameTemplates& Templates() {
  if (World::services.game_templates == nullptr) throw std::logic_error("the World has no template table");
  return *World::services.game_templates;
}

Quat LookAlong(Vec3 direction) {
  // The up vector must not be parallel to the direction, or the rotation is undefined: for (0, 1,
  // 0) the z axis serves as up instead. The direction itself must not be zero, as it is
  // normalized.
  const Vec3 up = std::abs(direction.y) > 0.9f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
  return glm::quatLookAtLH(glm::normalize(direction), up);
}

ParticleSettings SparkSettings() {
  ParticleSettings s;
  s.color_min = Color(1.0f, 0.65f, 0.2f, 1);
  s.color_max = Color(1.0f, 0.95f, 0.6f, 1);
  s.size_min = 0.02f;
  s.size_max = 0.05f;
  s.speed_min = 0.6f;
  s.speed_max = 2.0f;
  s.lifetime_min = 0.2f;
  s.lifetime_max = 0.6f;
  s.gravity = Vec3(0, -4.0f, 0);
  s.radius = 0.15f;
  s.cone_angle = 70.0f;
  return s;
}

// Debris of a destroyed block: still ones burst every way, moving ones
// spray on along the movement.
ParticleSettings DebrisSettings(bool moving) {
  ParticleSettings s;
  s.size_min = 0.04f;
  s.size_max = 0.1f;
  s.speed_min = 0.3f;
  s.speed_max = moving ? 1.8f : 1.0f;
  s.lifetime_min = 0.4f;
  s.lifetime_max = 1.0f;
  s.gravity = Vec3(0, -3.0f, 0);
  s.radius = 0.4f;
  s.cone_angle = moving ? 35.0f : 180.0f;
  return s;
}

}  // namespace

// ---------------------------------------------------------------- editing

void World::ResetStatics() {
  current = nullptr;
  services = {};
  model.reset();
  model_base.reset();
  level_file.reset();
  solution_file.reset();
  undo_redo.reset();
  level_editor_undo_redo.reset();
  save_on_hold = false;
  next_save_time.reset();
  most_recent_walls.clear();
  most_recent_wall_meshes.clear();
}

// Only swaps the shared data: a World already on screen keeps its blocks until ReloadWorld runs.
// The undo history starts afresh because its steps belong to the previous model.
void World::OpenLevel(std::shared_ptr<LevelFile> level, std::shared_ptr<SolutionFile> solution,
                      std::shared_ptr<Model> base, std::shared_ptr<Model> edited) {
  undo_redo = std::make_shared<UndoRedo>();
  level_editor_undo_redo.reset();
  level_file = std::move(level);
  solution_file = std::move(solution);
  model_base = std::move(base);
  model = std::move(edited);
  next_save_time.reset();  // the new level's first World starts the clock
}

namespace {

Model& EditedModel() {
  if (!World::model) throw std::logic_error("no level is open to edit");
  if (!World::undo_redo) World::undo_redo = std::make_shared<UndoRedo>();
  return *World::model;
}

}  // namespace

std::shared_ptr<const UndoStep> World::ApplyForwardStep(UndoStep step) {
  Model& edited = EditedModel();
  std::shared_ptr<const UndoStep> inverse = undo_redo->ApplyForward(edited, std::move(step));
  ReloadWorld();
  return inverse;
}

bool World::UndoOrRedo(bool is_redo) {
  Model& edited = EditedModel();
  const bool applied = is_redo ? undo_redo->Redo(edited) : undo_redo->Undo(edited);
  if (applied) ReloadWorld();
  return applied;
}

void World::CancelLastStep(const UndoStep* if_equal_to) {
  // A null step is quietly ignored, while a step that is no longer the last one gives a warning.
  // Unlike the other edits, this one does not call ReloadWorld, so a rebuild is left to the
  // caller.
  if (if_equal_to == nullptr) return;
  if (!undo_redo || !model || !undo_redo->CancelLastStep(*model, if_equal_to)) {
    Log::Warning("CancelLastStep: not the last step");
  }
}

// ---------------------------------------------------------------- rebuilding

Model World::MakeInitialModel() {
  if (!model) return Model();
  if (!model_base) return *model;
  return Model::MakeUnion(*model_base, *model, /*remove_invisible_blocks=*/!IsInLevelEditor());
}

// The old World keeps drawing until the new one is ready, so quick edits form a chain. With A on
// screen, one edit makes B with old World A, and another makes C with old World B; B's waiting
// task then gives up, and C removes both B and A.
World& World::ReloadWorld() {
  Engine& engine = *services.engine;
  SceneNode& node = engine.CreateNode("World");
  World* old = current.get();
  if (old != nullptr) {
    node.set_position(old->node().position());
    node.set_rotation(old->node().rotation());
    node.set_local_scale(old->node().local_scale());
  }
  World& world = node.AddComponent<World>();
  if (old != nullptr) world.selection = old->selection;
  // `current` and `old_world_` must be set before the computation starts: the waiting task ends
  // early when `current` is another World, and it finds the Worlds to remove through `old_world_`.
  current = &world;
  world.old_world_ = old;
  world.StartComputing();
  return world;
}

void World::StartComputing() {
  if (computing_started_) return;
  computing_started_ = true;
  initial_model_ = std::make_shared<const Model>(MakeInitialModel());
  auto definitions = Templates().shared_definitions;
  // The task captures copies and not `this`, so the computation does not read the World's members
  // from another thread. Its model is a snapshot that later edits do not touch.
  compute_geom_ = std::make_unique<BkgndThread::Compute<std::shared_ptr<const Geometry>>>(
      [model = initial_model_, definitions, build = services.build_initial_geometry] {
        return build ? build(*model) : model->BuildInitialGeometry(definitions);
      });
  StartTask(WaitForInitialGeometry());
}

FrameTask World::WaitForInitialGeometry() {
  if (services.geometry_wait.count() > 0) compute_geom_->WaitUntilDone(services.geometry_wait);
  std::shared_ptr<const Geometry> geometry;
  while (!compute_geom_->TryGetAnswer(geometry)) {
    // On failure the old Worlds are left alone, so the last good display stays on screen.
    // LoadFailure reports the same text.
    if (const auto failure = compute_geom_->Failure()) {
      Log::Error("the level cannot be shown: " + *failure);
      co_return;
    }
    co_await NextFrame();
  }
  initial_geometry_ = geometry;
  if (current.get() != this) co_return;  // a newer rebuild replaces this one
  // The chain of Worlds this one replaces.
  for (World* old = old_world_.get(); old != nullptr;) {
    World* older = old->old_world_.get();
    // Destruction waits for the end of a frame, which may be the next one
    // when the answer came at once: never show the old blocks beside the new.
    old->StopDrawing();
    old->node().Destroy();
    old = older;
  }
  old_world_ = nullptr;
  PrepareGeometry(geometry);
  ShowPrepared();
  Lighting& lighting = services.renderer->lighting();
  if (IsInLevelEditor()) {
    lighting.ambient_mode = AmbientMode::Flat;
    lighting.ambient_color = Color(0.8f, 0.8f, 0.8f, 1);
  } else {
    lighting.ambient_mode = AmbientMode::Sky;
  }
}

// Does the whole job on the calling thread, so the blocks are ready on return. It does not touch
// `current` or remove an old World, and the flag keeps StartComputing from doing the work again.
void World::ReloadPreviewWorld() {
  computing_started_ = true;
  initial_model_ = std::make_shared<const Model>(MakeInitialModel());
  initial_geometry_ = initial_model_->BuildInitialGeometry(Templates().shared_definitions);
  PrepareGeometry(initial_geometry_);
  ShowPrepared();
}

// Wall and particle nodes are children and must be moved here; instanced blocks have no nodes and
// take `display_layer` at each draw. The World's own node keeps its layer.
void World::SetDisplayLayer(int layer) {
  display_layer = layer;
  const std::function<void(SceneNode&)> move = [&](SceneNode& below) {
    below.set_layer(layer);
    for (const auto& child : below.children()) move(*child);
  };
  for (const auto& child : node().children()) move(*child);
}

void World::ShowPrepared() {
  // One callback at most: a second would draw each block twice per camera. It holds `this`, so
  // StopDrawing must remove it before the World goes.
  if (draw_callback_) return;
  draw_callback_ = services.renderer->before_cull().Add([this](Camera& camera) { DrawForCamera(camera); });
}

bool World::FinishedLoading() const {
  if (initial_geometry_) return true;
  std::shared_ptr<const Geometry> answer;
  return compute_geom_ && compute_geom_->TryGetAnswer(answer);
}

std::optional<std::string> World::LoadFailure() const {
  if (!compute_geom_ || initial_geometry_) return std::nullopt;
  return compute_geom_->Failure();
}

std::shared_ptr<const Geometry> World::StartPlaying() {
  if (!initial_geometry_ && compute_geom_) compute_geom_->TryGetAnswer(initial_geometry_);
  if (!initial_geometry_) throw std::logic_error("world not ready yet");
  // Must be set before SetInputOutputBlocks, which picks the draw calls for play by this flag and
  // makes the input and output cells anew.
  is_playing_ = true;
  SetInputOutputBlocks(*initial_geometry_->settings);
  return initial_geometry_;
}

// ---------------------------------------------------------------- lifecycle

void World::OnEnable() {
  // One saving task per World, however often it is enabled again.
  if (save_task_started_) return;
  save_task_started_ = true;
  StartTask(SaveEveryInterval());
}

// Every World of the level keeps the same clock; the one on display saves.
FrameTask World::SaveEveryInterval() {
  for (;;) {
    const double now = engine().clock().time();
    if (!next_save_time) next_save_time = now + kSaveInterval;
    // The clock is checked again after each wait, as another World may have saved and moved
    // `next_save_time` on, or OpenLevel may have cleared it.
    if (now < *next_save_time) {
      co_await WaitSeconds(*next_save_time - now);
      continue;
    }
    if (current.get() != this) {  // a newer World takes over
      co_await NextFrame();
      continue;
    }
    while (save_on_hold) co_await NextFrame();
    SaveModelChanges();
    next_save_time = engine().clock().time() + kSaveInterval;
  }
}

void World::Update() {
  if (GameTemplates* t = services.game_templates; t != nullptr && t->mat_output_x) {
    const double time = engine().clock().time();
    // Blinks between red and white with a period of 2*pi/8, about 0.79 seconds: at time 0.1 the
    // sine of 0.8 is positive and x is 0, red; at 0.5 the sine of 4 is negative and x is 1, white.
    const float x = std::sin(8.0 * time) < 0 ? 1.0f : 0.0f;
    t->mat_output_x->set_color(Color(1, x, x, 1));
  }
}

void World::StopDrawing() {
  if (draw_callback_ && services.renderer != nullptr) services.renderer->before_cull().Remove(*draw_callback_);
  draw_callback_.reset();
}

void World::OnDisable() {
  StopDrawing();
  for (const Ref<SceneNode>& node : objects_to_destroy_) {
    if (node) node->Destroy();
  }
  objects_to_destroy_.clear();
  wall_nodes_.clear();
  welding_node_ = nullptr;
}

void World::SaveModelChanges() {
  if (!model || model->modified() == Model::Modified::No) return;
  const bool remain_valid = model->modified() == Model::Modified::SolutionsRemainValid;
  // When saving is refused the model stays marked as modified, so the next interval tries again.
  if (services.save_single_model && !services.save_single_model(remain_valid)) return;
  model->MarkNoLongerModified();
}

void World::StartLoadingBackgroundScene() {
  const std::string name = level_file ? level_file->background : std::string();
  std::string sky = name;
  if (!Templates().IsValidBkgndName(name)) {
    Log::Error("unknown background sky: " + name);
    sky = "Red";
  }
  if (services.renderer != nullptr) services.renderer->set_sky(Templates().SkyMaterial(sky));
  if (services.engine != nullptr) services.engine->LoadScene("Bkgnd " + sky);
}

// ---------------------------------------------------------------- preparing

void World::PrepareGeometry(std::shared_ptr<const Geometry> geometry) {
  // The order matters: PrepareClear makes the cells and meshes the other steps fill,
  // SetInputOutputBlocks takes over its list of block cells, and UpdateBlocks puts the blocks in.
  // `prepared_` comes last because DrawForCamera refuses to draw without it and SelectionShown
  // reads it to tell whether a World is still computing.
  PrepareClear();
  SetWalls(*geometry->walls);
  SetInputOutputBlocks(*geometry->settings);
  UpdateBlocks(std::move(geometry), /*show_effects=*/false);
  prepared_ = true;
}

void World::PrepareClear() {
  for (const Ref<SceneNode>& node : objects_to_destroy_) {
    if (node) node->Destroy();
  }
  objects_to_destroy_.clear();
  wall_nodes_.clear();
  weld_mesh_ = std::make_shared<Mesh>();
  electricity_mesh_ = std::make_shared<Mesh>();
  guide_mesh_ = std::make_shared<Mesh>();
  weld_active_ = electricity_active_ = guide_active_ = false;

  GameTemplates& t = Templates();
  cells_ = {};
  for (size_t i = 0; i < t.blockTemplates.size() && i < cells_.size(); ++i) {
    if (t.blockTemplates[i]) cells_[i] = std::make_unique<WorldColl>(t.blockTemplates[i]);
  }
  // Products are numbered down from the top: product 0 has tag 127, product 63 has tag 64, and the
  // limit of 64 keeps them in the upper half. A missing template leaves its cell empty, and blocks
  // with that tag are then skipped.
  for (size_t j = 0; j < t.product_templates.size() && j < 64; ++j) {
    if (t.product_templates[j]) cells_[127 - j] = std::make_unique<WorldColl>(t.product_templates[j]);
  }
  // Plain pointers into `cells_`, so this list must be rebuilt whenever the cells are.
  // `all_cells_` copies it and is renewed by SetInputOutputBlocks.
  block_cells_.clear();
  for (auto& cell : cells_) {
    if (cell) block_cells_.push_back(cell.get());
  }

  SceneNode& sparks = node().CreateChild("welding sparks");
  sparks.set_layer(display_layer);
  auto& emitter = sparks.AddComponent<ParticleEmitterComponent>();
  emitter.emitter.settings = SparkSettings();
  emitter.emitter.material = t.particleMaterial;
  emitter.emitter.layer = display_layer;
  welding_node_ = &sparks;
  objects_to_destroy_.push_back(&sparks);
}

ParticleEmitter& World::welding_particles() {
  return welding_node_->GetComponent<ParticleEmitterComponent>()->emitter;
}

void World::SetWalls(const WallMap& walls) {
  GameTemplates& t = Templates();
  const int n = static_cast<int>(t.wallMaterials.size());
  // With equal sizes, finding each remembered wall in the new map with the same kind proves the
  // two sets equal, as positions do not repeat. Edits that leave the walls alone then reuse the
  // meshes. A kind beyond the table is compared as 0, the way it is drawn.
  if (most_recent_walls.size() != walls.size()) most_recent_walls.clear();
  for (const auto& [position, kind] : most_recent_walls) {
    const auto found = walls.find(position);
    if (found == walls.end() || ClampedWallKind(*found->second, n) != kind) {
      most_recent_walls.clear();
      break;
    }
  }
  if (most_recent_walls.empty()) {
    most_recent_wall_meshes = ComputeWallMeshes(walls, n, /*mark_no_longer_readable=*/true);
    for (const auto& [position, wall] : walls) {
      most_recent_walls.emplace_back(position, static_cast<uint8_t>(ClampedWallKind(*wall, n)));
    }
  }
  for (size_t i = 0; i < most_recent_wall_meshes.size(); ++i) {
    if (!most_recent_wall_meshes[i]) continue;
    SceneNode& walls_node = node().CreateChild("walls" + std::to_string(i));
    walls_node.set_layer(display_layer);
    auto& renderer = walls_node.AddComponent<MeshRendererComponent>();
    renderer.mesh = most_recent_wall_meshes[i];
    renderer.materials = {t.blackBackFaceMaterial, t.wallMaterials[i]};
    wall_nodes_.push_back(&walls_node);
    objects_to_destroy_.push_back(&walls_node);
  }
}

void World::SetInputOutputBlocks(const FixedGeometrySettings& settings) {
  prepared_model_min = settings.model_bounds_min;
  prepared_model_max = settings.model_bounds_max;
  GameTemplates& t = Templates();
  const int kinds = static_cast<int>(t.product_templates.size());
  io_cells_.clear();
  io_cells_.resize(static_cast<size_t>(2 * kinds));
  all_cells_ = block_cells_;
  const auto add = [&](int io, const ProductBlock& block) {
    // An unknown kind is shown as product 12; if the table has no entry 12 either, the block is
    // left out.
    const int k = block.kind < kinds ? block.kind : KIND_MISSING;
    if (k >= kinds) return;
    // Two cells per kind, input then output: kind 3 uses index 6 as an input and 7 as an output. A
    // cell is made when its first block arrives, so unused kinds add nothing to draw.
    auto& cell = io_cells_[static_cast<size_t>(io + 2 * k)];
    if (!cell) {
      const auto& calls = !is_playing_ ? t.transparent_drawcalls : io == 0 ? t.transp_play_input_drawcalls
                                                                           : t.transp_play_output_drawcalls;
      cell = std::make_unique<WorldColl>(t.product_templates[static_cast<size_t>(k)], calls[static_cast<size_t>(k)]);
      all_cells_.push_back(cell.get());
    }
    cell->Add(block.position, block.rotation, UnitVector3Int::zero, nullptr);
  };
  for (const auto& input : settings.inputs) {
    for (const ProductBlock* block : input.input_product) add(0, *block);
  }
  for (const auto& output : settings.outputs) {
    for (const ProductBlock* block : output.output_product) add(1, *block);
  }
  // The null material makes DrawForCamera skip these draw calls until ChangeMaterial gives them
  // one.
  const std::vector<DrawCall> empty_call{DrawCall{nullptr, 0, false, false}};
  selection_ext_cell_ = std::make_unique<WorldColl>(t.frameSelectionExtTemplate, empty_call);
  selection_cell_ = std::make_unique<WorldColl>(t.frameSelectionTemplate, empty_call);
  all_cells_.push_back(selection_ext_cell_.get());
  all_cells_.push_back(selection_cell_.get());
}

int World::DisplayTag(const Block& block, const Geometry& geom) {
  const int tag = block.Tag();
  switch (tag) {
    case SensorBlock::TAG:
      return geom.electricity.contains(block.GetOldPosition()) ? SensorBlock::TAG : SensorBlock::TAG_INACTIVE;
    case ConduitBlock::TAG:
      return geom.electricity.contains(block.GetOldPosition()) ? ConduitBlock::TAG_ACTIVE : ConduitBlock::TAG;
    case OutputNumberBlock::TAG: {
      const auto* output = AsBlock<OutputNumberBlock>(&block);
      const auto& tags = geom.current_output_tags;
      if (output != nullptr && tags && output->output_index >= 0 &&
          static_cast<size_t>(output->output_index) < tags->size()) {
        const int shown = (*tags)[static_cast<size_t>(output->output_index)];
        // An output number shows the tag the geometry reports only within TAG0 to TAGX; a missing
        // list, an index out of range or another tag falls back to the plain look.
        if (shown >= OutputNumberBlock::TAG0 && shown <= OutputNumberBlock::TAGX) return shown;
      }
      return OutputNumberBlock::TAG;
    }
    case RotatorBlock::TAG: {
      const auto found = geom.rotations.find(block.position);
      return found != geom.rotations.end() ? found->second : RotatorBlock::TAG;
    }
    default:
      return tag;
  }
}

void World::AddBlockTo(WorldColl& coll, const Block& block) {
  const Group* group = block.group;
  // A turning group takes its motion from the rotation info, others from the group's movement, and
  // a block without a group stands still. UpdateBlocks must therefore fill `rotation_of_group_`
  // before it adds blocks.
  if (group != nullptr && !rotation_of_group_.empty()) {
    const auto turning = rotation_of_group_.find(group);
    if (turning != rotation_of_group_.end()) {
      coll.AddRotInfo(block.position, block.rotation, turning->second, group);
      return;
    }
  }
  coll.Add(block.position, block.rotation, group != nullptr ? group->movement : UnitVector3Int::zero, group);
}

void World::UpdateBlocks(std::shared_ptr<const Geometry> geom1, bool show_effects) {
  for (WorldColl* cell : block_cells_) cell->Reset();
  WorldColl::SetShiftTime(0);
  // The display's own copies: their matrices change every frame, and the
  // Geometry is shared with the thread computing ahead.
  rotation_infos_.clear();
  current_group_rotations_.clear();
  rotation_of_group_.clear();
  for (const auto& [group, info] : geom1->group_rotations) {
    // Each copy has its own allocation, so the pointers kept in the two tables below and handed to
    // the cells stay valid as the vector grows.
    rotation_infos_.push_back(std::make_unique<GroupRotationInfo>(*info));
    rotation_infos_.back()->rendering_matrix = Mat4(1);
    current_group_rotations_.emplace_back(group, rotation_infos_.back().get());
    rotation_of_group_.emplace(group, rotation_infos_.back().get());
  }
  // Blocks and groups are referred to by plain pointers, so the geometry is held here for as long
  // as it is shown. The highlight caches hold such pointers into the former geometry and must be
  // emptied with the change.
  displaying_ = geom1;
  ClearHighlightCaches();
  for (const Block* block : geom1->blocks) {
    const int tag = DisplayTag(*block, *geom1);
    if (tag < 0 || tag >= 128 || !cells_[static_cast<size_t>(tag)]) continue;
    AddBlockTo(*cells_[static_cast<size_t>(tag)], *block);
  }
  CopyLineMesh(geom1->electricity_mesh, *electricity_mesh_, electricity_active_);
  CopyLineMesh(geom1->weld_mesh, *weld_mesh_, weld_active_);
  if (show_effects) EmitEffects(*geom1);
}

void World::CopyLineMesh(const LineMesh& from, Mesh& to, bool& active) {
  if (from.NonEmpty()) {
    to.Clear();
    to.SetVertices(from.l_vertices);
    to.SetUvs(from.l_uvs);
    std::vector<uint32_t> indices(from.l_triangles.begin(), from.l_triangles.end());
    to.SetIndices(std::move(indices), Topology::Triangles, 0);
  }
  // An empty mesh leaves the old data in `to`; the flag alone keeps it from being drawn.
  active = from.NonEmpty();
}

void World::SetGuideMesh(const LineMesh& mesh) {
  if (guide_mesh_) CopyLineMesh(mesh, *guide_mesh_, guide_active_);
}
void World::RemoveGuideMesh() { guide_active_ = false; }

// ---------------------------------------------------------------- per frame

void World::SetShiftTime(float delta) {
  WorldColl::SetShiftTime(delta);
  if (!current_group_rotations_.empty()) {
    // A quarter turn about up: forward to left, right to forward.
    const Quat q0 = static_cast<Quat>(RotationInt(UnitVector3Int::left, UnitVector3Int::forward));
    // A `delta` of -1 gives the whole quarter turn q0, -0.5 gives 45 degrees of it, and 0 gives
    // none, so the blocks then stand exactly at their stored places.
    const Quat s = glm::slerp(q0, Quat(1, 0, 0, 0), delta + 1);
    for (auto& [group, info] : current_group_rotations_) {
      const Quat r = static_cast<Quat>(info->rotation);
      const Quat q = r * s * glm::inverse(r);
      const Vec3 c(static_cast<float>(info->center.x), static_cast<float>(info->center.y),
                   static_cast<float>(info->center.z));
      // The translation keeps the centre fixed: the rotation takes c to q * c, and adding c - q *
      // c brings it back to c.
      info->rendering_matrix = glm::translate(Mat4(1), c - q * c) * glm::mat4_cast(q);
    }
  }
  // Rotators that just turned glow at the start of the cycle and fade out.
  if (GameTemplates* t = services.game_templates; t != nullptr && t->mat_rotator_afterglow) {
    // Full glow at -1, a quarter at -0.25, none from 0 on. The colour fades towards black while
    // alpha goes to 1, so at half glow an alpha of 0.2 becomes 0.6.
    const float a = delta > 0 ? 0.0f : std::min(-delta, 1.0f);
    const Color c = t->mat_rotator_afterglow_color;
    t->mat_rotator_afterglow->properties().SetColor(property::kEmissionColor,
                                                    Color(a * c.r, a * c.g, a * c.b, 1 + a * (c.a - 1)));
  }
}

void World::ClearHighlightCaches() {
  cache_group_to_blocks_.clear();
  cache_controller_highlight_.reset();
  cache_controller_num_ = -1;
}

void World::AddDisplayProductGroups(WorldColl& sel, WorldColl& selext) {
  // The search is shared out over calls. The controller searched and remembered last time reuses
  // its blocks now, while the other is searched and remembered for next time: starting from -1,
  // `c` goes 1, 0, 1, 0. At the first call both are searched. A highlight can thus lag one call
  // behind its pointer.
  const int c = cache_controller_num_ == 1 ? 0 : 1;
  std::optional<std::vector<const Block*>> remembered;
  for (const Pointer& pointer : pointers) {
    if (!pointer.active_and_enabled) continue;
    const std::vector<const Block*>* list = nullptr;
    std::vector<const Block*> found_list;
    if (pointer.controller_index == cache_controller_num_) {
      if (cache_controller_highlight_) list = &*cache_controller_highlight_;
    } else {
      const Vec3 p = node().InverseTransformPoint(pointer.position);
      const Group* closest = nullptr;
      float d2 = 0.75f;
      for (const WorldColl* cell : block_cells_) d2 = cell->FindClosest(p, d2, closest);
      if (closest != nullptr) {
        auto cached = std::find_if(cache_group_to_blocks_.begin(), cache_group_to_blocks_.end(),
                                   [&](const auto& entry) { return entry.first == closest; });
        if (cached == cache_group_to_blocks_.end()) {
          std::vector<const Block*> blocks;
          for (const Block* block : displaying_->blocks) {
            if (block->group == closest) blocks.push_back(block);
          }
          cache_group_to_blocks_.emplace_back(closest, std::move(blocks));
          cached = std::prev(cache_group_to_blocks_.end());
        }
        found_list = cached->second;
        list = &found_list;
      }
      if (pointer.controller_index == c) {
        if (closest != nullptr) remembered = found_list;
      }
    }
    if (list == nullptr) continue;
    for (const Block* block : *list) {
      AddBlockTo(IsBlock<PusherExtensionBlock>(block) ? selext : sel, *block);
    }
  }
  cache_controller_num_ = c;
  cache_controller_highlight_ = std::move(remembered);
}

void World::DrawForCamera(Camera& camera) {
  if (!prepared_ || !selection_cell_) return;
  GameTemplates& t = Templates();
  selection_cell_->Reset();
  selection_ext_cell_->Reset();
  World& shown = SelectionShown();
  // A selection set by a tool comes first. Without one, the groups near the pointers are framed,
  // but only in play with the tool menu closed; otherwise the caches are emptied so that no old
  // highlight returns later.
  if (const std::shared_ptr<const Material>& mat = shown.TakeSelectionMaterial()) {
    selection_cell_->ChangeMaterial(mat);
    for (const Int3 p : shown.selection) {
      selection_cell_->Add(p, RotationInt::identity, UnitVector3Int::zero, nullptr);
    }
    shown.selection_currently_displayed_mat_ = mat;
  } else {
    shown.selection_currently_displayed_mat_ = nullptr;
    if (is_playing_ && !tool_menu_open) {
      selection_cell_->ChangeMaterial(t.selectionGroupMaterial);
      selection_ext_cell_->ChangeMaterial(t.selectionGroupMaterial);
      AddDisplayProductGroups(*selection_cell_, *selection_ext_cell_);
    } else {
      ClearHighlightCaches();
    }
  }
  Renderer& renderer = *services.renderer;
  const Mat4 world_matrix = node().LocalToWorld();
  const WorldColl::Drawer draw = [&](const DrawCall& call, const Mesh& mesh, std::span<const Mat4> matrices) {
    if (!call.mat) return;
    renderer.DrawMeshInstanced(camera, mesh, call.submesh_index, *call.mat, matrices, display_layer,
                               ShadowFlags{call.cast_shadows, call.receive_shadows});
  };
  for (const WorldColl* cell : all_cells_) cell->DrawMeshInstanced(world_matrix, draw);
  DrawLines(camera, world_matrix);
}

// While a newer World computes, this one is on screen and shows the newer
// one's selection, which the tools edit: a carried selection never blinks.
World& World::SelectionShown() {
  World* newest = current.get();
  return newest != nullptr && newest != this && !newest->prepared_ ? *newest : *this;
}

// Every camera of the frame in which a tool set selection_mat draws with it.
const std::shared_ptr<const Material>& World::TakeSelectionMaterial() {
  const int64_t frame = engine().clock().frame_count();
  // A tool must set the material again in each frame. Set in frame 10, it is moved to
  // `selection_frame_mat_` by the first camera; a second camera in frame 10 finds the frame number
  // equal and keeps it; in frame 11, with nothing set, it is cleared.
  if (selection_mat) {
    selection_frame_mat_ = std::move(selection_mat);
    selection_mat = nullptr;
    selection_frame_ = frame;
  } else if (selection_frame_ != frame) {
    selection_frame_mat_ = nullptr;
  }
  return selection_frame_mat_;
}

void World::DrawLines(Camera& camera, const Mat4& world_matrix) {
  GameTemplates& t = Templates();
  Renderer& renderer = *services.renderer;
  const ShadowFlags none{false, false};
  if (weld_active_) renderer.DrawMesh(camera, *weld_mesh_, 0, *t.QWelderMaterial, world_matrix, display_layer, none);
  if (electricity_active_) {
    renderer.DrawMesh(camera, *electricity_mesh_, 0, *t.QLaserMaterial, world_matrix, display_layer, none);
  }
  if (guide_active_) renderer.DrawMesh(camera, *guide_mesh_, 0, *t.QGuideMaterial, world_matrix, display_layer, none);
}

// ---------------------------------------------------------------- effects

ParticleEmitter& World::DebrisEmitter(WorldColl& coll, int slot) {
  if (coll.evisceration_ps[static_cast<size_t>(slot)] == nullptr) {
    SceneNode& debris = node().CreateChild(slot == 0 ? "debris" : "moving debris");
    debris.set_layer(display_layer);
    auto& component = debris.AddComponent<ParticleEmitterComponent>();
    component.emitter.settings = DebrisSettings(slot == 1);
    component.emitter.material = Templates().particleMaterial;
    component.emitter.layer = display_layer;
    // Each cell's debris in the colour of its block.
    if (!coll.template_look()->materials.empty()) {
      const Color colour = coll.template_look()->materials[0]->color();
      component.emitter.settings.color_min = colour;
      component.emitter.settings.color_max = colour;
    }
    objects_to_destroy_.push_back(&debris);
    coll.evisceration_ps[static_cast<size_t>(slot)] = &component.emitter;
  }
  return *coll.evisceration_ps[static_cast<size_t>(slot)];
}

void World::EmitEffects(const Geometry& geom) {
  ParticleEmitter& sparks = welding_particles();
  for (const Surface3Int& surface : geom.welding_surfaces) {
    const Vec3 dir = static_cast<Vec3>(surface.direction);
    // One emitter serves every welded surface, so its direction is set just before each burst. The
    // burst starts half a cell out, at the middle of the face.
    sparks.settings.shape_rotation = LookAlong(dir);
    const Vec3 p(static_cast<float>(surface.position.x), static_cast<float>(surface.position.y),
                 static_cast<float>(surface.position.z));
    sparks.Emit(60, p + 0.5f * dir);
  }
  const size_t m = geom.eviscerated_blocks.size();
  if (m == 0) return;
  // Shares out about 3000 particles, with 90 at most and 1 at least per block: 1 block gets 90,
  // 100 blocks get 31 each, and 5000 blocks get 1 each.
  const int n = static_cast<int>(std::min<size_t>(3000 / m, 89)) + 1;
  for (const Block* block : geom.eviscerated_blocks) {
    const int tag = block->Tag();
    if (tag < 0 || tag >= 128 || !cells_[static_cast<size_t>(tag)]) continue;
    const bool moving = block->group != nullptr && block->group->movement != UnitVector3Int::zero;
    ParticleEmitter& emitter = DebrisEmitter(*cells_[static_cast<size_t>(tag)], moving ? 1 : 0);
    if (moving) emitter.settings.shape_rotation = LookAlong(static_cast<Vec3>(block->group->movement));
    const Int3 old = block->GetOldPosition();
    emitter.Emit(n, Vec3(static_cast<float>(old.x), static_cast<float>(old.y), static_cast<float>(old.z)));
  }
}

void World::ManualPickEffect(Vec3 center, int particles, float scale) {
  static std::minstd_rand random(12345);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  ParticleEmitter& sparks = welding_particles();
  for (int i = 0; i < particles; ++i) {
    // Three normal values give a direction spread evenly over the sphere once divided by their
    // length; a length near zero would break the division and falls back to up. With scale 0.5,
    // sparks start 0.4 from the centre with an outward vector 0.6 long.
    Vec3 u(normal(random), normal(random), normal(random));
    const float length = glm::length(u);
    u = length > 1e-6f ? u / length : Vec3(0, 1, 0);
    sparks.EmitOne(center + 0.8f * scale * u, 1.2f * scale * u);
  }
}

void World::PlayGeometrySounds(const Geometry& geom1) {
  // Sound positions are in the World's own space, so the listening point just ahead of the head is
  // brought into it, and the chosen positions are taken back out for playing.
  const Vec3 listener = node().InverseTransformPoint(head.position + 0.1f * head.forward);
  const CycleSounds sounds = ChooseCycleSounds(geom1.sound_effects, listener);
  if (sounds[static_cast<size_t>(Fx::IncorrectOutput)].has1() && services.reduce_music_volume) {
    services.reduce_music_volume(0);
  }
  if (!services.play_3d) return;
  for (size_t f = 0; f < sounds.size(); ++f) {
    if (!sounds[f].has1()) continue;
    services.play_3d(FX_NAMES[f], node().TransformPoint(sounds[f].pos1), 1.0f, 0.0f);
    // An effect plays at two places at most, the second 0.05 seconds later so the two starts do
    // not coincide.
    if (sounds[f].has2()) services.play_3d(FX_NAMES[f], node().TransformPoint(sounds[f].pos2), 1.0f, 0.05f);
  }
}

}  // namespace quillmar
