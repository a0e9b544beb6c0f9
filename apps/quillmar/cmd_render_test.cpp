// quillmar render-test [OUT.png] [--window] [--size WxH] [--time SECONDS]
// [--frames N]: draws the renderer's showcase scene. Without --window it
// renders one frame headless and writes it to OUT.png; with --window it
// shows the scene in a resizable window, animated (or still at --time),
// until the window is closed or N frames are shown, and then writes the
// last frame to OUT.png when one is named.

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "engine/render/png.h"
#include "engine/render/render_backend.h"
#include "engine/render/renderer.h"
#include "engine/render/showcase_scene.h"
#include "levels/settings.h"
#include "quillmar/commands.h"
#include "quillmar/option_values.h"
#include "quillmar/showcase_panel.h"

namespace quillmar::cli {
namespace {

struct RenderTestOptions {
  std::string out;
  bool window = false;
  SurfaceSize size{640, 360};
  std::optional<double> time;
  std::optional<long> frames;
};

// Empty on success, else what is wrong with the arguments.
std::string ParseOptions(Arguments args, RenderTestOptions& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    if (arg == "--window") {
      options.window = true;
    } else if (arg == "--size") {
      const std::string* text = value();
      if (text == nullptr || !ParseSize(*text, options.size, 8192)) return "--size needs WIDTHxHEIGHT";
    } else if (arg == "--time") {
      const std::string* text = value();
      double seconds = 0;
      if (text == nullptr || !ParseNumber(text, seconds) || seconds < 0) return "--time needs seconds >= 0";
      options.time = seconds;
    } else if (arg == "--frames") {
      const std::string* text = value();
      long frames = 0;
      if (text == nullptr || !ParseNumber(text, frames) || frames < 1) return "--frames needs a count >= 1";
      options.frames = frames;
    } else if (!arg.empty() && arg[0] == '-') {
      return "unknown option " + arg;
    } else if (options.out.empty()) {
      options.out = arg;
    } else {
      return "only one output file";
    }
  }
  if (!options.window && options.out.empty()) return "name the output PNG (or use --window)";
  return {};
}

int WritePicture(RenderBackend& backend, const std::string& path, Streams streams) {
  std::string error;
  const Image picture = backend.ReadWindow(PixelFormat::Rgb8);
  if (!WritePng(picture, path, &error)) {
    streams.err << "quillmar render-test: " << error << "\n";
    return 1;
  }
  streams.out << "wrote " << path << " (" << picture.width() << "x" << picture.height() << ")\n";
  return 0;
}

int RunHeadless(const RenderTestOptions& options, Streams streams) {
  auto backend = CreateHeadlessBackend(options.size);
  Renderer renderer(*backend);
  ShowcaseScene scene(renderer);
  ShowcasePanel panel(renderer, DefaultResourcesDir());
  scene.SetTime(options.time.value_or(1.0));
  renderer.RenderFrame();
  return WritePicture(*backend, options.out, streams);
}

int RunWindow(const RenderTestOptions& options, Streams streams) {
  WindowOptions window;
  window.title = "Quillmar render test";
  window.size = options.size;
  auto backend = CreateWindowBackend(window);
  Renderer renderer(*backend);
  ShowcaseScene scene(renderer);
  ShowcasePanel panel(renderer, DefaultResourcesDir());
  const auto start = std::chrono::steady_clock::now();
  long shown = 0;
  while (backend->PollEvents()) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    scene.SetTime(options.time.value_or(elapsed.count()));
    // The last frame is read before it is shown: after a swap the back
    // buffer's content is undefined.
    const bool last = options.frames && shown + 1 >= *options.frames;
    if (last && !options.out.empty()) {
      backend->BeginFrame();
      renderer.DrawCameras();
      if (WritePicture(*backend, options.out, streams) != 0) return 1;
      backend->Present();
    } else {
      renderer.RenderFrame();
    }
    if (++shown == 1) streams.out << "window shown" << std::endl;
    if (last) break;
  }
  return 0;
}

}  // namespace

int RunRenderTest(Arguments args, Streams streams) {
  RenderTestOptions options;
  if (const std::string problem = ParseOptions(args, options); !problem.empty()) {
    streams.err << "quillmar render-test: " << problem << "\n"
                << "usage: quillmar render-test [OUT.png] [--window] [--size WxH] [--time SECONDS] "
                   "[--frames N]\n";
    return 2;
  }
  try {
    return options.window ? RunWindow(options, streams) : RunHeadless(options, streams);
  } catch (const std::exception& error) {
    streams.err << "quillmar render-test: " << error.what() << "\n";
    return 1;
  }
}

}  // namespace quillmar::cli
