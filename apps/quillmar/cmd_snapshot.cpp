// quillmar snapshot LEVEL.jlv [SOLUTION.jsl] [--cycle N] [--delta D]
//   [--size WxH] -o OUT.png: the factory at cycle N (D in [-1, 0] shows it
//   that far back towards the previous cycle), rendered headless under the
//   level's sky, framed on its preview box.
// quillmar gif LEVEL.jlv SOLUTION.jsl -o OUT.gif [--cycles N] [--fps F]
//   [--frames-per-cycle K] [--size WxH]: the solution running, K pictures
//   per cycle moving smoothly between cycles, until the level is solved, a
//   wrong product arrives or N cycles have run.

#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/render/gif_writer.h"
#include "engine/render/png.h"
#include "world/factory_stage.h"
#include "levels/settings.h"
#include "quillmar/commands.h"
#include "quillmar/option_values.h"
#include "quillmar/model_file.h"

namespace quillmar::cli {
namespace {

struct PictureOptions {
  std::string level, solution, out;
  int64_t cycle = 0;       // snapshot: the cycle shown; gif: the most cycles
  float delta = 0;
  SurfaceSize size{800, 600};
  int fps = 12;
  int frames_per_cycle = 4;
};

std::string ParseOptions(Arguments args, bool animated, PictureOptions& o) {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    if (arg == "-o") {
      const std::string* text = value();
      if (text == nullptr) return "-o needs a file";
      o.out = *text;
    } else if (arg == "--size") {
      const std::string* text = value();
      if (text == nullptr || !ParseSize(*text, o.size, 4096)) return "--size needs WIDTHxHEIGHT";
    } else if (!animated && arg == "--cycle") {
      if (!ParseNumber(value(), o.cycle) || o.cycle < 0) return "--cycle needs a cycle >= 0";
    } else if (!animated && arg == "--delta") {
      if (!ParseNumber(value(), o.delta) || o.delta < -1 || o.delta > 0) return "--delta needs a value in [-1, 0]";
    } else if (animated && arg == "--cycles") {
      if (!ParseNumber(value(), o.cycle) || o.cycle < 1) return "--cycles needs a count >= 1";
    } else if (animated && arg == "--fps") {
      if (!ParseNumber(value(), o.fps) || o.fps < 1 || o.fps > 50) return "--fps needs 1 to 50";
    } else if (animated && arg == "--frames-per-cycle") {
      if (!ParseNumber(value(), o.frames_per_cycle) || o.frames_per_cycle < 1 || o.frames_per_cycle > 30) {
        return "--frames-per-cycle needs 1 to 30";
      }
    } else if (!arg.empty() && arg[0] == '-') {
      return "unknown option " + arg;
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty() || files.size() > 2) return "a level file and at most one solution file are needed";
  if (animated && files.size() != 2) return "a level file and a solution file are needed";
  o.level = files[0];
  if (files.size() == 2) o.solution = files[1];
  if (o.out.empty()) return "-o OUT is needed";
  return {};
}

// The level's sky name, or empty when the file has none.
std::string BackgroundOf(const std::string& level_path) {
  std::ifstream in(level_path);
  try {
    const nlohmann::json level = nlohmann::json::parse(in);
    if (level.contains("background") && level["background"].is_string()) return level["background"];
  } catch (const std::exception&) {
  }
  return {};
}

// The level and solution opened on a stage; a message when a file is bad.
std::optional<std::string> OpenOnStage(const PictureOptions& o, FactoryStage& stage) {
  ModelFileResult level = ReadModelFile(o.level);
  if (!level.model) return level.error;
  auto solution = std::make_shared<Model>();
  if (!o.solution.empty()) {
    ModelFileResult stored = ReadModelFile(o.solution);
    if (!stored.model) return stored.error;
    *solution = std::move(*stored.model);
  }
  try {
    stage.Open(std::make_shared<Model>(std::move(*level.model)), solution, BackgroundOf(o.level));
  } catch (const std::exception& e) {
    return o.level + ": " + e.what();
  }
  return std::nullopt;
}

bool RunEnds(const Geometry& g) { return g.is_invalid || g.ValidCompleteSolution(); }

}  // namespace

int RunSnapshot(Arguments args, Streams streams) {
  PictureOptions o;
  if (const std::string problem = ParseOptions(args, false, o); !problem.empty()) {
    streams.err << "quillmar snapshot: " << problem << "\n";
    return 2;
  }
  try {
    FactoryStage stage(o.size, DefaultResourcesDir());
    if (auto problem = OpenOnStage(o, stage)) {
      streams.err << "quillmar snapshot: " << *problem << "\n";
      return 1;
    }
    std::shared_ptr<const Geometry> geometry = stage.initial_geometry();
    int64_t cycle = 0;
    while (cycle < o.cycle && !RunEnds(*geometry)) {
      geometry = Geometry::ComputeNextStep(*geometry);
      ++cycle;
    }
    if (cycle < o.cycle) streams.err << "the run ends at cycle " << cycle << "; showing that cycle\n";
    stage.Show(geometry);
    stage.Render(o.delta);  // the first frame starts the components
    const Image picture = stage.Render(o.delta);
    std::string error;
    if (!WritePng(picture, o.out, &error)) {
      streams.err << "quillmar snapshot: " << error << "\n";
      return 1;
    }
    streams.out << "cycle " << cycle << " written to " << o.out << "\n";
  } catch (const std::exception& e) {
    streams.err << "quillmar snapshot: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

int RunGif(Arguments args, Streams streams) {
  PictureOptions o;
  o.cycle = 400;
  o.size = {480, 360};
  if (const std::string problem = ParseOptions(args, true, o); !problem.empty()) {
    streams.err << "quillmar gif: " << problem << "\n";
    return 2;
  }
  try {
    FactoryStage stage(o.size, DefaultResourcesDir());
    if (auto problem = OpenOnStage(o, stage)) {
      streams.err << "quillmar gif: " << *problem << "\n";
      return 1;
    }
    const double frame_seconds = 1.0 / o.fps;
    GifWriter gif(o.size.width, o.size.height, std::max(2, static_cast<int>(100.0 / o.fps + 0.5)));
    std::shared_ptr<const Geometry> geometry = stage.initial_geometry();
    stage.Render(0, frame_seconds);  // the first frame starts the components
    gif.Add(stage.Render(0, frame_seconds));
    int64_t cycle = 0;
    while (cycle < o.cycle && !RunEnds(*geometry)) {
      geometry = Geometry::ComputeNextStep(*geometry);
      ++cycle;
      stage.Show(geometry, /*show_effects=*/true);
      for (int k = 1; k <= o.frames_per_cycle; ++k) {
        const float delta = -1.0f + static_cast<float>(k) / static_cast<float>(o.frames_per_cycle);
        gif.Add(stage.Render(delta, frame_seconds));
      }
    }
    // The end is held for a second so the result can be seen.
    for (int k = 0; k < o.fps; ++k) gif.Add(stage.Render(0, frame_seconds));
    std::string error;
    if (!gif.Write(o.out, &error)) {
      streams.err << "quillmar gif: " << error << "\n";
      return 1;
    }
    const char* end = geometry->is_invalid ? "a wrong product" : geometry->ValidCompleteSolution() ? "solved" : "not solved";
    streams.out << gif.frame_count() << " frames of " << cycle << " cycles (" << end << ") written to " << o.out
                << "\n";
  } catch (const std::exception& e) {
    streams.err << "quillmar gif: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace quillmar::cli
