#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "apps/child_process.h"
#include "apps/run_command.h"
#include "apps/test_paths.h"
#include "engine/render/png.h"
#include "engine/render/render_backend.h"
#include "engine/render/renderer.h"
#include "engine/render/showcase_scene.h"
#include "quillmar/showcase_panel.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;

constexpr SurfaceSize kSize{320, 180};

using testing::TempFile;

// Where the showcase's objects land in a picture of kSize.
struct Landmarks {
  Landmarks() {
    auto backend = CreateHeadlessBackend(kSize);
    Renderer renderer(*backend);
    ShowcaseScene scene(renderer);
    const auto at = [&](Vec3 world) {
      const Vec2 p = scene.PixelOf(world, kSize);
      return std::pair<int, int>(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    see_through = at(ShowcaseScene::SeeThroughBoxCenter());
    // On the red box's front face, above the see-through box.
    opaque = at(ShowcaseScene::OpaqueBoxCenter() + Vec3(0, 0.6f, -0.76f));
    grayed = at(ShowcaseScene::GrayedCubeCenter() + Vec3(0, 0, -0.51f));
    outline = at(ShowcaseScene::OutlineCorner() + Vec3(-1, 0, 0));
    panel = at(ShowcaseScene::PanelCenter());
    controls = at(cli::ShowcasePanel::Center());
  }
  std::pair<int, int> see_through, opaque, grayed, outline, panel, controls;
};

int Count(const Image& image, const std::function<bool(Pixel)>& test) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += test(image.At(x, y)) ? 1 : 0;
  }
  return count;
}

bool Orange(Pixel p) { return p.r > 150 && p.g > 60 && p.g < 170 && p.b < 70; }

// The checks every showcase picture passes, headless or from a window.
void ExpectShowcase(const Image& picture) {
  ASSERT_EQ(picture.width(), kSize.width);
  ASSERT_EQ(picture.height(), kSize.height);
  static const Landmarks marks;
  const auto at = [&](std::pair<int, int> xy) { return picture.At(xy.first, xy.second); };

  const Pixel sky = picture.At(kSize.width / 2, 2);
  EXPECT_GT(sky.b, sky.r + 20) << "the sky's zenith is blue";
  const Pixel blend = at(marks.see_through);
  EXPECT_GT(blend.r, 50) << "the red box shows through the blue one";
  EXPECT_GT(blend.b, 50) << "the see-through box is blue";
  const Pixel red = at(marks.opaque);
  EXPECT_GT(red.r, 120);
  EXPECT_LT(red.g, 60);
  const Pixel gray = at(marks.grayed);
  EXPECT_LE(std::abs(gray.r - gray.g), 3) << "the grayed-out cube has no hue";
  EXPECT_LE(std::abs(gray.g - gray.b), 3);
  const Pixel line = at(marks.outline);
  EXPECT_GT(line.r, 200);
  EXPECT_GT(line.g, 180);
  EXPECT_LT(line.b, 90) << "the outline is a yellow band";
  // The checker panel: light and green squares around its centre.
  int light = 0, green = 0;
  for (int dy = -6; dy <= 6; ++dy) {
    for (int dx = -12; dx <= 12; ++dx) {
      const Pixel p = picture.At(marks.panel.first + dx, marks.panel.second + dy);
      light += p.r > 200 && p.g > 200 ? 1 : 0;
      green += p.g > p.r + 50 ? 1 : 0;
    }
  }
  EXPECT_GT(light, 20);
  EXPECT_GT(green, 20);
  // The toolkit's showcase panel: its dark blue ground with light controls
  // on it (about 45 by 34 pixels here).
  int ground = 0, control = 0;
  for (int dy = -12; dy <= 12; ++dy) {
    for (int dx = -16; dx <= 16; ++dx) {
      const Pixel p = picture.At(marks.controls.first + dx, marks.controls.second + dy);
      ground += p.r < 60 && p.g < 70 && p.b > p.r + 25 ? 1 : 0;
      control += p.r > 150 && p.g > 150 && p.b > 150 ? 1 : 0;
    }
  }
  EXPECT_GT(ground, 150) << "the showcase panel's ground";
  EXPECT_GT(control, 15) << "the showcase panel's controls";
  EXPECT_GT(Count(picture, Orange), kSize.width * kSize.height / 20) << "the field of instanced cubes";
}

TEST(RenderTestCommand, WritesTheShowcaseHeadlessAsPng) {
  const std::filesystem::path out = TempFile("showcase.png");
  const auto result = testing::Quillmar({"render-test", out.string(), "--size", "320x180", "--time", "1"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("320x180"), std::string::npos);
  std::string error;
  const std::optional<Image> picture = ReadPng(out, PixelFormat::Rgba8, &error);
  ASSERT_TRUE(picture) << error;
  ExpectShowcase(*picture);
  std::filesystem::remove(out);
}

TEST(RenderTestCommand, RefusesBadArguments) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"render-test"}, {"render-test", "a.png", "--size", "12"},
        {"render-test", "a.png", "--time", "-1"}, {"render-test", "a.png", "--frames", "0"},
        {"render-test", "a.png", "b.png"}, {"render-test", "--bogus"}}) {
    const auto result = testing::Quillmar(args);
    EXPECT_EQ(result.status, 2) << args.back();
    EXPECT_NE(result.err.find("usage:"), std::string::npos);
  }
}

TEST(RenderTestCommand, AnUnwritableFileFails) {
  const auto result = testing::Quillmar({"render-test", "/nonexistent-folder/x.png", "--size", "32x32"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("render-test"), std::string::npos);
}

// The same scene in a real window on a virtual X display: a screenshot of
// the window, taken by the X server, matches the headless picture.
TEST(RenderTestCommand, TheWindowShowsTheSamePictureUnderXvfb) {
  testing::ChildProcess xvfb({"Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
  const std::optional<std::string> display_number = xvfb.ReadLine(30s);
  ASSERT_TRUE(display_number) << "Xvfb did not start";
  const std::string display = "DISPLAY=:" + *display_number;

  testing::ChildProcess game({QUILLMAR_PROGRAM, "render-test", "--window", "--size", "320x180", "--time", "1"},
                             // Under the sanitizers the windowed program is not
                             // checked for leaks: the GL driver that SDL loads and
                             // unloads leaves allocations that cannot be freed or
                             // even named. The same scene and renderer are checked
                             // for leaks in-process by the headless tests.
                             {display, "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"});
  std::optional<std::string> line = game.ReadLine(60s);
  ASSERT_EQ(line.value_or("(nothing)"), "window shown");

  const auto [search_status, window_id] =
      testing::RunProgram({"xdotool", "search", "--sync", "--name", "Quillmar render test"}, {display}, 30s);
  ASSERT_EQ(search_status, 0);
  const std::string id = window_id.substr(0, window_id.find('\n'));
  const std::filesystem::path shot = TempFile("window.png");
  const auto [import_status, import_output] =
      testing::RunProgram({"import", "-window", id, shot.string()}, {display}, 30s);
  ASSERT_EQ(import_status, 0) << import_output;

  // SDL turns the signal into a request to close the window.
  game.Signal(SIGTERM);
  EXPECT_EQ(game.Wait(), 0);

  std::string error;
  const std::optional<Image> picture = ReadPng(shot, PixelFormat::Rgba8, &error);
  ASSERT_TRUE(picture) << error;
  ExpectShowcase(*picture);

  const std::filesystem::path headless = TempFile("headless.png");
  ASSERT_EQ(testing::Quillmar({"render-test", headless.string(), "--size", "320x180", "--time", "1"}).status, 0);
  const std::optional<Image> reference = ReadPng(headless, PixelFormat::Rgba8);
  ASSERT_TRUE(reference);
  int differing = 0;
  for (int y = 0; y < kSize.height; ++y) {
    for (int x = 0; x < kSize.width; ++x) {
      const Pixel p = picture->At(x, y), q = reference->At(x, y);
      differing += std::abs(p.r - q.r) > 8 || std::abs(p.g - q.g) > 8 || std::abs(p.b - q.b) > 8;
    }
  }
  EXPECT_LT(differing, kSize.width * kSize.height / 100) << "pixels unlike the headless picture";
  std::filesystem::remove(shot);
  std::filesystem::remove(headless);
}

}  // namespace
}  // namespace quillmar
