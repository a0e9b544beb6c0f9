// quillmar vr-demo [SCENE] [--vr openxr|desktop|script FILE|none] [--data-dir DIR]
//   [--headless] [--size WxH] [--frames N] [--screenshot OUT.png]
//   [--picture-at FRAME OUT.png] [--gif OUT.gif [--gif-every N] [--gif-size WxH]]:
//   the VR library's demo scene ("OmbrellUI Demo" unless named): a dialog
//   that changes a cube, its keyboard, a menu popup, a log console and
//   cubes to grab and throw, with the headset, the desktop simulator or a
//   controller script, until the window closes, the script ends, N frames
//   are shown or the program is asked to stop.

#include <ostream>
#include <string>
#include <vector>

#include "engine/log.h"
#include "levels/settings.h"
#include "ombrellui/desktop_simulator.h"
#include "ombrellui/ombrell.h"
#include "ombrellui/demo/ombrell_demo.h"
#include "ombrellui/vr_program.h"
#include "quillmar/commands.h"
#include "quillmar/display_options.h"

namespace quillmar::cli {
namespace {

constexpr const char* kVrDemoUsage =
    "usage: quillmar vr-demo [SCENE] [--vr openxr|desktop|script FILE|none] [--data-dir DIR]\n"
    "         [--headless] [--size WxH] [--frames N] [--screenshot OUT.png] [--picture-at FRAME OUT.png]\n"
    "         [--gif OUT.gif [--gif-every N] [--gif-size WxH]]\n";
constexpr const char* kDemoScene = "OmbrellUI Demo";

std::string ParseOptions(const std::vector<std::string>& args, VrProgramOptions& o, std::string& scene) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string problem;
    if (TakeDisplayOption(args, i, o, problem)) {
      if (!problem.empty()) return problem;
    } else if (!args[i].empty() && args[i][0] == '-') {
      return "unknown option " + args[i];
    } else {
      names.push_back(args[i]);
    }
  }
  if (names.size() > 1) return "one scene at most";
  if (!names.empty()) scene = names[0];
  return {};
}

}  // namespace

int RunVrDemo(Arguments args, Streams streams) {
  std::vector<std::string> rest(args.begin(), args.end());
  LevelSettings settings = LevelSettings::FromEnvironment();
  if (auto problem = settings.TakeFlags(rest)) {
    streams.err << "quillmar vr-demo: " << *problem << "\n" << kVrDemoUsage;
    return 2;
  }
  VrProgramOptions options;
  std::string scene = kDemoScene;
  if (const std::string problem = ParseOptions(rest, options, scene); !problem.empty()) {
    streams.err << "quillmar vr-demo: " << problem << "\n" << kVrDemoUsage;
    return 2;
  }
  options.data_root = settings.resources_dir.empty() ? DefaultResourcesDir() : settings.resources_dir;
  options.data_dir = settings.data_dir;
  StopSignals signals(&VrProgram::RequestStop);
  try {
    VrProgram program(options);
    if (const std::optional<std::string> problem = program.Start()) {
      streams.err << "quillmar vr-demo: " << *problem << "\n";
      return 1;
    }
    if (const std::optional<std::string> message = program.StartupErrorMessage()) {
      streams.err << *message << "\n";
      return 1;
    }
    Engine& engine = program.engine();
    RegisterOmbrellDemo(engine.component_types());
    if (!engine.resources().Exists("scenes/" + scene, ".json")) {
      streams.err << "quillmar vr-demo: no scene \"" << scene << "\"\n";
      return 1;
    }
    engine.LoadScene(scene);
    engine.RunFrame(0);
    // The simulated head stands back from the demo's table, looking down at it.
    if (auto* simulator = dynamic_cast<DesktopVRManager*>(&Ombrell::GetOmbrellVRManager())) {
      simulator->PlaceHead(Vec3(0, 1.45f, -0.15f), 20, 0);
    }
    streams.out << "showing " << scene << (program.has_window() ? " in a window" : " headless") << std::endl;
    while (program.Frame()) {
    }
    std::string error;
    if (!program.Finish(&error)) {
      streams.err << "quillmar vr-demo: " << error << "\n";
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    streams.err << "quillmar vr-demo: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace quillmar::cli
