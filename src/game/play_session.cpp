#include "game/play_session.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <ostream>
#include <thread>

#include "engine/log.h"
#include "game/cmd_play.h"
#include "game/comfort_settings.h"
#include "game/game_components.h"
#include "game/play_level.h"
#include "game/scene_loader.h"
#include "game/scene_setup.h"
#include "levels/store_client.h"
#include "levels/level.h"
#include "levels/plain_text.h"
#include "levels/settings.h"
#include "levels/store.h"
#include "ombrellui/controller.h"
#include "ombrellui/desktop_simulator.h"
#include "ombrellui/ombrell.h"
#include "tools/tool_selection_ui.h"

namespace quillmar {

VrProgramOptions PlaySession::ProgramOptions(const PlayOptions& options) {
  VrProgramOptions program;
  static_cast<VrViewOptions&>(program) = options;
  program.data_root = options.resources.empty() ? DefaultResourcesDir() : options.resources;
  program.data_dir = Level::Settings().data_dir;
  return program;
}

PlaySession::PlaySession(PlayOptions options)
    : options_(std::move(options)), program_(ProgramOptions(options_)) {
  if (options_.resources.empty()) options_.resources = DefaultResourcesDir();
}

PlaySession::~PlaySession() {
  if (started_) {
    Engine& engine = program_.engine();
    if (pointer_callback_ != 0) engine.before_render().Remove(pointer_callback_);
    program_.DetachHeadset();
    SceneLoader::EndGame(engine);
  }
  World::ResetStatics();
}

int PlaySession::Run(std::ostream& out, std::ostream& err) {
  if (const std::optional<std::string> problem = Start()) {
    err << "quillmar play: " << *problem << "\n";
    return 1;
  }
  if (const std::optional<std::string> message = StartupErrorMessage()) {
    err << *message << "\n";
    // In a window until it is closed; a headless picture once, if one is
    // asked for.
    if (program_.has_window()) {
      program_.ShowMessage("Quillmar", *message);
      while (Frame()) {
      }
    } else if (!options_.screenshot.empty() || !options_.gif.empty()) {
      program_.ShowMessage("Quillmar", *message);
      Frame();
    }
    std::string error;
    if (!Finish(&error)) err << "quillmar play: " << error << "\n";
    return 1;
  }
  // The title may come from another player: the terminal gets it as text.
  out << "playing " << (level_title_.empty() ? "" : PrintableText(level_title_, kMaxShownTextChars) + " ")
      << (program_.has_window() ? "in a window" : "headless") << std::endl;
  while (Frame()) {
  }
  std::string error;
  if (!Finish(&error)) {
    err << "quillmar play: " << error << "\n";
    return 1;
  }
  if (play_picked_) out << "ended at cycle " << CmdPlay::current_cycles << "\n";
  return 0;
}

std::optional<std::string> PlaySession::Start() {
  if (std::optional<std::string> problem = program_.OpenDisplay()) return problem;
  started_ = true;
  Engine& engine = program_.engine();
  RegisterGameComponents(engine.component_types());
  SceneLoader::Setup setup{&program_.renderer(), options_.resources, nullptr};
  // A level named by the player opens after the logo, instead of "Intro";
  // one that cannot be opened ends the game before it starts.
  if (!options_.level.empty() || !options_.solution.empty()) {
    std::variant<PlayLevel, std::string> opened = OpenPlayLevel(options_.level, options_.solution, options_.slot);
    if (auto* problem = std::get_if<std::string>(&opened)) return *problem;
    PlayLevel level = std::get<PlayLevel>(std::move(opened));
    level_title_ = level.level_file->title.empty() ? level.level_file->codename : level.level_file->title;
    setup.after_logo = [level] { SceneSetup::LoadLevel(level, /*level_editor=*/false); };
  }
  SceneLoader::Configure(std::move(setup));
  SceneLoader::hooks.level_placed = [] { PrepareView(); };
  // A replay at a fixed frame time meets each Geometry at the same frame.
  if (program_.fixed_frame_time()) {
    World::services.geometry_wait = std::chrono::duration_cast<std::chrono::milliseconds>(kLoadTimeout);
  }

  program_.StartVr();
  if (StartupErrorMessage()) return std::nullopt;
  StoreClient::LoadStoreOnce();
  // After the manager's own: the controllers have this frame's poses.
  pointer_callback_ = engine.before_render().Add([this] { FeedPointers(); });
  engine.LoadScene("Loading");
  return std::nullopt;
}

void PlaySession::PrepareView() {
  if (auto* desktop = dynamic_cast<DesktopVRManager*>(&Ombrell::GetOmbrellVRManager())) {
    // Back from the factory and a little above, looking down at its centre.
    Int3 min, max;
    World::MakeInitialModel().LocatePreviewBounds(min, max);
    const float size = glm::length(Vec3(max.x - min.x, max.y - min.y, max.z - min.z)) * SceneSetup::kWorldScale;
    const float distance = std::max(0.5f, size * 1.1f);
    const float pitch = 25.0f;
    desktop->PlaceHead(Vec3(0, 1 + distance * std::sin(glm::radians(pitch)),
                            -distance * std::cos(glm::radians(pitch))),
                       pitch, 0);
  }
}

void PlaySession::FeedPointers() {
  World* world = World::current.get();
  if (SceneNode* head = Ombrell::GetHeadTransform()) {
    World::head.position = head->position();
    World::head.forward = head->forward();
  }
  if (world == nullptr) return;
  world->pointers.clear();
  for (Controller* controller : Ombrell::GetControllers()) {
    if (controller == nullptr) continue;
    world->pointers.push_back(
        {controller->index(), controller->active_and_enabled() && controller->isReady(), controller->position()});
  }
  world->tool_menu_open = SceneLoader::ToolMenuOpen();
}

bool PlaySession::Frame() {
  PickPlayWhenReady();
  StoreClient::Poll();
  return program_.Frame();
}

void PlaySession::PickPlayWhenReady() {
  if (!options_.run || play_picked_ || StartupErrorMessage()) return;
  World* world = World::current.get();
  if (world == nullptr || !world->display_prepared()) return;
  const std::span<Controller* const> controllers = Ombrell::GetControllers();
  if (controllers.empty() || controllers.back() == nullptr) return;
  // Picked with the pointing hand (the right one, unless left-handed).
  const size_t hand = std::min(static_cast<size_t>(ComfortSettings::PointingHandIndex()), controllers.size() - 1);
  Controller* picking = controllers[hand] != nullptr ? controllers[hand] : controllers.back();
  play_picked_ = true;
  // The play command of the tool box on display, as the player would pick
  // it; the game's own when the box has none.
  CmdPlay* play = nullptr;
  if (ToolSelectionUI* box = SceneLoader::tsel_ui()) {
    const std::vector<CmdPlay*> found = box->node().GetComponentsInChildren<CmdPlay>(/*include_inactive=*/true);
    if (!found.empty()) play = found.front();
  }
  if (play == nullptr) play = &program_.engine().CreateNode("play command").AddComponent<CmdPlay>();
  if (options_.speed) CmdPlay::first_speed = static_cast<float>(*options_.speed);
  play->Execute(*picking);
}

bool PlaySession::Finish(std::string* error) {
  if (!started_) return true;
  if (!StartupErrorMessage()) {
    // A block carried at the end goes back first: it is out of the model.
    SceneLoader::CancelToolInUse();
    World::SaveModelChanges();
  }
  return program_.Finish(error);
}

}  // namespace quillmar
