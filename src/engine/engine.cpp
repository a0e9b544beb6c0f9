/*
 * Runs the frame, replaces scenes and makes copies of node trees. Loaded and copied nodes are
 * built in a staging scene held by Resources, moved to their destination and only then awakened.
 * LoadScene merely leaves a request, which EndFrame carries out after the frame's destructions, so
 * the current scene is not swapped while updates or tasks are running. Searches go through the
 * current scene's roots before the kept ones.
 */
#include "engine/engine.h"

#include "engine/event_log.h"
#include "engine/log.h"
#include "engine/rigid_body.h"
#include "engine/sound_source.h"
#include "engine/template_builder.h"

namespace quillmar {
namespace {

// The strings are the names scene data uses, so renaming one breaks existing data. Registering one
// of these component names again throws.
void RegisterEngineComponents(ComponentTypes& types) {
  types.Register<CollisionShape>("CollisionShape")
      .Field("kind", &CollisionShape::kind)
      .Field("center", &CollisionShape::center)
      .Field("size", &CollisionShape::size)
      .Field("radius", &CollisionShape::radius)
      .Field("height", &CollisionShape::height)
      .Field("axis", &CollisionShape::axis)
      .Field("is_trigger", &CollisionShape::is_trigger);
  types.Register<SoundSource>("SoundSource")
      .Field("clip", &SoundSource::clip)
      .Field("loop", &SoundSource::loop)
      .Field("priority", &SoundSource::priority)
      .Field("volume", &SoundSource::volume)
      .Field("spatial_blend", &SoundSource::spatial_blend)
      .Field("min_distance", &SoundSource::min_distance)
      .Field("max_distance", &SoundSource::max_distance)
      .Field("play_on_enable", &SoundSource::play_on_enable);
  types.Register<AudioListener>("AudioListener");
  RegisterRigidBody(types);
}

}  // namespace

// The other initialisers read options_ because the parameter has been moved from; this needs
// options_ to stay declared before those members.
Engine::Engine(EngineOptions options)
    : options_(std::move(options)),
      audio_(std::make_unique<Audio>(options_.audio)),
      kept_scene_(std::make_unique<Scene>("Kept across scene loads", true)),
      current_scene_(std::make_unique<Scene>("", true)),
      resources_(std::make_unique<Resources>(*this, options_.data_root)) {
  if (!options_.data_dir.empty()) Log::OpenFile(options_.data_dir / kLogFileName);
  RegisterEngineComponents(component_types_);
}

// Tasks stop before the nodes go, so none resumes on a destroyed node. The resources are released
// by hand while the log is still open and before the callback lists, which are declared after them
// and would otherwise be destroyed first.
Engine::~Engine() {
  tasks_.StopAll();
  for (Scene* scene : {current_scene_.get(), kept_scene_.get()}) {
    while (!scene->roots_.empty()) lifecycle_.DestroyNow(*scene->roots_.back());
  }
  resources_.reset();
  if (!options_.data_dir.empty()) Log::CloseFile();
}

// --- The frame

void Engine::RunFrame(Ticks duration) {
  clock_.BeginFrame(duration);
  // Set before the steps and updates below, so that they run under the new frame's number and
  // time.
  EventLog::SetFrame(clock_.frame_count(), clock_.unscaled_time());
  RunPhysicsSteps();
  lifecycle_.RunUpdates();
  tasks_.RunFramePhase();
  before_render_.Invoke();
  if (renderer_) renderer_->RenderCameras(*this);
  audio_->Update(clock_.unscaled_time_ticks());
  EndFrame();
}

// Game time is saved up and spent in whole steps, with the remainder carried over. With a step of
// 0.02 s, a frame of 0.05 s runs two steps and keeps 0.01 s; a next frame of 0.03 s makes that
// 0.04 s and runs two more.
void Engine::RunPhysicsSteps() {
  // Without a positive step the loop below could not use up the saved time.
  if (options_.fixed_step <= 0) return;
  physics_accumulator_ += clock_.delta_ticks();
  int steps = 0;
  while (physics_accumulator_ >= options_.fixed_step) {
    if (steps == options_.max_physics_steps_per_frame) {
      // Drops the whole steps still owed but keeps the fraction. At 8 steps of 0.02 s, a frame of
      // 0.21 s has 0.05 s left after the eighth, of which 0.01 s is kept.
      physics_accumulator_ %= options_.fixed_step;
      break;
    }
    physics_accumulator_ -= options_.fixed_step;
    ++steps;
    lifecycle_.RunFixedUpdates();
    physics_step_.Invoke();
    tasks_.RunPhysicsStepPhase();
  }
}

void Engine::EndFrame() {
  tasks_.RunEndOfFramePhase();
  lifecycle_.ProcessDestructions();
  // Tested last, so a load requested by an end-of-frame task or during destruction still happens
  // in this frame.
  if (scene_load_pending_) ApplySceneLoad();
}

// --- Scenes

SceneNode& Engine::CreateNode(std::string name) {
  auto* node = new SceneNode(*this, std::move(name));
  // The node's scene_ and the scene's list of roots must agree, so both are set together.
  node->scene_ = current_scene_.get();
  current_scene_->roots_.emplace_back(node);
  return *node;
}

void Engine::LoadScene(std::string name) {
  pending_scene_ = std::move(name);
  scene_load_pending_ = true;
}

void Engine::ApplySceneLoad() {
  // Cleared first, and the name copied, because code run by the destruction or awakening below may
  // call LoadScene again. That request then stays pending until the end of the next frame.
  scene_load_pending_ = false;
  const std::string name = pending_scene_;
  const std::string path = "scenes/" + name;
  Scene& staging = resources_->templates_scene();
  std::vector<SceneNode*> built;
  try {
    const Json data = resources_->ReadJson(path);
    const std::string file = path + ".json";
    if (!data.is_object()) throw DataError(file, "", "expected an object with \"nodes\"");
    for (const auto& [key, value] : data.items()) {
      if (key != "nodes") throw DataError(file, "/" + key, "unknown key \"" + key + "\" of a scene");
    }
    // A scene without "nodes" is valid and loads empty.
    const Json& nodes = data.contains("nodes") ? data["nodes"] : Json::array();
    if (!nodes.is_array()) throw DataError(file, "/nodes", "expected a list");
    TemplateBuilder builder(*this, file);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      built.push_back(&builder.BuildNode(nodes[i], "/nodes/" + std::to_string(i), nullptr, staging));
    }
    // References wait until all roots are built, so a node under the first root can refer to one
    // under the second.
    builder.ResolveReferences(nullptr, built);
  } catch (const std::exception& error) {
    // The old scene has not been touched yet, so dropping the staged nodes is enough to carry on
    // with it.
    for (SceneNode* node : built) TemplateBuilder::Discard(*node);
    Log::Error("Cannot load scene \"" + name + "\": " + error.what());
    return;
  }

  while (!current_scene_->roots_.empty()) lifecycle_.DestroyNow(*current_scene_->roots_.back());
  current_scene_ = std::make_unique<Scene>(name, true);
  for (SceneNode* node : built) TemplateBuilder::MoveRoot(*node, nullptr, *current_scene_);
  // A separate loop, so that a component looking for other nodes as it awakens finds all the new
  // roots in place.
  for (SceneNode* node : built) lifecycle_.AwakenSubtree(*node);
}

std::vector<SceneNode*> Engine::RootNodesAllScenes() const {
  std::vector<SceneNode*> roots = current_scene_->RootNodes();
  for (SceneNode* root : kept_scene_->RootNodes()) roots.push_back(root);
  return roots;
}

SceneNode* Engine::FindNode(std::string_view path) const {
  const std::size_t start = path.find_first_not_of('/');
  if (start == std::string_view::npos) return nullptr;
  // For "/Arm/Hand", start is 1 and slash is 4: the root must be named "Arm", and "/Hand" is
  // looked up below it.
  const std::size_t slash = path.find('/', start);
  const std::string_view first = path.substr(start, slash - start);
  // Roots may share a name: the first one under which the rest of the path exists.
  for (SceneNode* root : RootNodesAllScenes()) {
    if (root->name() != first) continue;
    if (slash == std::string_view::npos) return root;
    if (SceneNode* found = root->Find(path.substr(slash))) return found;
  }
  return nullptr;
}

SceneNode* Engine::FindNodeNamed(std::string_view name) const {
  for (SceneNode* root : RootNodesAllScenes()) {
    if (SceneNode* found = root->FindNamed(name)) return found;
  }
  return nullptr;
}

// --- Templates

SceneNode& Engine::Instantiate(const SceneNode& original, SceneNode* parent) {
  Scene& staging = resources_->templates_scene();
  SceneNode& copy = TemplateBuilder::Copy(*this, original, nullptr, staging);
  // Under a parent the copy joins the parent's scene, which may be the kept one and not the
  // current one.
  TemplateBuilder::MoveRoot(copy, parent, parent ? parent->scene() : *current_scene_);
  if (copy.live()) lifecycle_.AwakenSubtree(copy);
  return copy;
}

SceneNode& Engine::Instantiate(const Template& original, SceneNode* parent) {
  // Checked before the null root would be dereferenced.
  if (!original) throw std::invalid_argument("Instantiate of an empty template");
  return Instantiate(*original.root, parent);
}

}  // namespace quillmar
