// quillmar play [LEVEL.jlv | CODENAME] [SOLUTION.jsl] [--slot N]
//   [--vr openxr|desktop|script FILE|none] [--data-dir DIR] [--headless]
//   [--size WxH] [--frames N] [--screenshot OUT.png] [--picture-at FRAME OUT.png]
//   [--gif OUT.gif [--gif-every N] [--gif-size WxH]] [--run] [--speed C]
//   [--events FILE]:
//   the game. Opens the level (a file, a codename, or the first built-in
//   level) with the player's solution (a file, or slot N of the level in
//   DATA_DIR) and plays it with the headset, the desktop simulator or a
//   controller script, until the window closes, the script ends, N frames
//   are shown or the program is asked to stop (Ctrl+C, SIGTERM). The
//   solution is saved on the way out when it changed. With --events, what
//   happens is written to FILE, one JSON line per event (the README lists
//   them); a FILE that cannot be written ends the program with status 2.
//   With --gif, every Nth frame (6: ten a second headless) is recorded,
//   scaled down (by default to half), into an animated GIF written at the
//   end.

#include <ostream>
#include <string>
#include <vector>

#include "engine/event_log.h"
#include "game/play_session.h"
#include "levels/level.h"
#include "levels/settings.h"
#include "ombrellui/vr_program.h"
#include "quillmar/commands.h"
#include "quillmar/display_options.h"
#include "quillmar/option_values.h"

namespace quillmar::cli {
namespace {

constexpr const char* kPlayUsage =
    "usage: quillmar play [LEVEL.jlv | CODENAME] [SOLUTION.jsl] [--slot N]\n"
    "         [--vr openxr|desktop|script FILE|none] [--data-dir DIR] [--headless] [--size WxH]\n"
    "         [--frames N] [--screenshot OUT.png] [--picture-at FRAME OUT.png]\n"
    "         [--gif OUT.gif [--gif-every N] [--gif-size WxH]] [--run]\n"
    "         [--speed CYCLES_PER_SECOND] [--events FILE]\n";

// Empty on success, else what is wrong with the arguments.
std::string ParseOptions(const std::vector<std::string>& args, PlayOptions& o) {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    std::string problem;
    if (TakeDisplayOption(args, i, o, problem)) {
      if (!problem.empty()) return problem;
    } else if (arg == "--slot") {
      if (!ParseNumber(value(), o.slot) || o.slot < 1 || o.slot > Level::kSolutionSlots) {
        return "--slot needs 1 to " + std::to_string(Level::kSolutionSlots);
      }
    } else if (arg == "--events") {
      const std::string* text = value();
      if (text == nullptr) return "--events needs a file";
      o.events = *text;
    } else if (arg == "--run") {
      o.run = true;
    } else if (arg == "--speed") {
      double speed = 0;
      if (!ParseNumber(value(), speed) || !(speed > 0 && speed <= 60)) {
        return "--speed needs cycles per second above 0, at most 60";
      }
      o.speed = speed;
    } else if (!arg.empty() && arg[0] == '-') {
      return "unknown option " + arg;
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() > 2) return "a level and at most one solution file";
  if (!files.empty()) o.level = files[0];
  if (files.size() == 2) o.solution = files[1];
  return {};
}

}  // namespace

int RunPlay(Arguments args, Streams streams) {
  std::vector<std::string> rest(args.begin(), args.end());
  LevelSettings settings = LevelSettings::FromEnvironment();
  if (auto problem = settings.TakeFlags(rest)) {
    streams.err << "quillmar play: " << *problem << "\n" << kPlayUsage;
    return 2;
  }
  PlayOptions options;
  if (const std::string problem = ParseOptions(rest, options); !problem.empty()) {
    streams.err << "quillmar play: " << problem << "\n" << kPlayUsage;
    return 2;
  }
  // A bad script is the script's error alone, before anything starts.
  if (const std::optional<std::string> bad = ScriptErrorOfChoice(options.vr)) {
    streams.err << "quillmar play: " << *bad << "\n";
    return 2;
  }
  Level::Start(settings);
  options.resources = settings.resources_dir.empty() ? DefaultResourcesDir() : settings.resources_dir;
  if (!options.events.empty()) {
    std::string error;
    if (!EventLog::Open(options.events, &error)) {
      streams.err << "quillmar play: " << error << "\n";
      return 2;
    }
  }
  // Ctrl+C and SIGTERM end the game after the current frame, so the
  // player's solution is saved.
  StopSignals signals(&PlaySession::RequestStop);
  int status = 1;
  try {
    PlaySession session(options);
    status = session.Run(streams.out, streams.err);
  } catch (const std::exception& e) {
    streams.err << "quillmar play: " << e.what() << "\n";
  }
  EventLog::Close();
  return status;
}

}  // namespace quillmar::cli
