// The VR library's demo played end to end by the real program with a
// controller script, headless: typing on the dialog's keyboard, a colour
// chosen in a menu popup, a cube thrown, the log in the console. Checked by
// the program's log and the pixels of its last picture.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "apps/child_process.h"
#include "apps/test_paths.h"
#include "engine/render/camera.h"
#include "engine/render/png.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using testing::RunProgram;
using testing::TestDataPath;

constexpr int kWidth = 640, kHeight = 400;

// The script's head: at (0, 1.45, 0), looking 20 degrees down.
struct DemoView {
  DemoView() {
    camera.position = Vec3(0, 1.45f, 0);
    camera.rotation = Quat(0.98481f, 0.17365f, 0, 0);
    camera.near_plane = 0.05f;
  }
  // Pixels from the top left.
  std::pair<int, int> PixelOf(Vec3 world) const {
    const Vec4 clip =
        camera.ProjectionMatrix(static_cast<float>(kWidth) / kHeight) * camera.ViewMatrix() * Vec4(world, 1);
    const Vec3 ndc = Vec3(clip) / clip.w;
    return {static_cast<int>((ndc.x * 0.5f + 0.5f) * kWidth), static_cast<int>((1 - (ndc.y * 0.5f + 0.5f)) * kHeight)};
  }
  // How many pixels of the quad from `a` to `b` (a panel's corners) pass.
  template <class Test>
  int Count(const Image& picture, Vec3 a, Vec3 b, Test test) const {
    const auto [x0, y0] = PixelOf(a);
    const auto [x1, y1] = PixelOf(b);
    int count = 0;
    for (int y = std::max(0, std::min(y0, y1)); y <= std::min(kHeight - 1, std::max(y0, y1)); ++y) {
      for (int x = std::max(0, std::min(x0, x1)); x <= std::min(kWidth - 1, std::max(x0, x1)); ++x) {
        count += test(picture.At(x, y));
      }
    }
    return count;
  }
  Camera camera;
};

std::optional<Vec3> LandedAt(const std::string& log) {
  const std::string mark = "demo: Thrown Cube landed at (";
  const std::size_t at = log.find(mark);
  if (at == std::string::npos) return std::nullopt;
  Vec3 p;
  if (std::sscanf(log.c_str() + at + mark.size(), "%f, %f, %f", &p.x, &p.y, &p.z) != 3) return std::nullopt;
  return p;
}

TEST(VrDemo, AHandTypesChoosesAColourThrowsACubeAndTheConsoleListsItAll) {
  const std::filesystem::path shot =
      std::filesystem::path(::testing::TempDir()) / (std::to_string(getpid()) + "_vr_demo.png");
  const auto [status, out] = RunProgram(
      {"/bin/sh", "-c", "exec \"$0\" vr-demo \"$@\" 2>&1", QUILLMAR_PROGRAM, "--vr", "script",
       TestDataPath("../e2e/data/vr_demo.script"), "--headless", "--size", "640x400", "--screenshot", shot.string()},
      {}, 120s);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("showing OmbrellUI Demo headless"), std::string::npos) << out;
  for (const char* line : {"demo: ready", "demo: name hi", "demo: colour menu", "demo: colour Green",
                           "demo: Thrown Cube thrown from"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
  const std::optional<Vec3> landed = LandedAt(out);
  ASSERT_TRUE(landed.has_value()) << out;
  EXPECT_GT(glm::length(*landed - Vec3(0.16f, 0.935f, 0.55f)), 0.3f) << "away from where it stood";
  EXPECT_EQ(out.find("[Error]"), std::string::npos) << out;

  std::string error;
  const std::optional<Image> read = ReadPng(shot, PixelFormat::Rgba8, &error);
  ASSERT_TRUE(read.has_value()) << error;
  const Image& picture = *read;
  std::filesystem::remove(shot);
  const DemoView view;

  // The cube in the green of the menu (unlit: exactly it).
  const auto [cx, cy] = view.PixelOf(Vec3(0.3f, 1.2f, 0.75f));
  const Pixel cube = picture.At(cx, cy);
  EXPECT_NEAR(cube.r, 26, 3);
  EXPECT_NEAR(cube.g, 204, 3);
  EXPECT_NEAR(cube.b, 51, 3);

  // "hi", dark on the white of the name field (the grey placeholder is gone).
  const Vec3 field_at(-0.2f, 1.45f, 0.62f);
  const int ink = view.Count(picture, field_at - Vec3(0.22f, 0.03f, 0), field_at + Vec3(0.22f, 0.03f, 0),
                             [](Pixel p) { return p.r + p.g + p.b < 200; });
  EXPECT_GT(ink, 60) << "the typed letters";
  EXPECT_LT(ink, 600) << "two letters, not a dark field";

  // The console's rows: light text on its dark panel, top right (0.4 m wide,
  // turned 25 degrees).
  const int text = view.Count(picture, Vec3(0.34f, 1.29f, 0.885f), Vec3(0.70f, 1.55f, 0.715f),
                              [](Pixel p) { return p.r > 180 && p.g > 180 && p.b > 180; });
  EXPECT_GT(text, 150) << "its lines";
}

TEST(VrDemo, WithoutAHeadsetAnUnknownSceneOrAWrongOptionItSaysWhyAndFails) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {"no headset", {"--vr", "none", "--headless"}, 1, "No compatible VR headset detected."},
      {"unknown scene",
       {"No Such Scene", "--vr", "script", TestDataPath("../e2e/data/not_pointing.script"), "--headless"},
       1,
       "no scene \"No Such Scene\""},
      {"wrong option", {"--frames", "0"}, 2, "--frames needs a count >= 1"},
      {"a picture without its file", {"--picture-at", "3"}, 2, "--picture-at needs a frame >= 1 and a file"},
      {"a clip of every 0th frame", {"--gif-every", "0"}, 2, "--gif-every needs a count >= 1"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" vr-demo \"$@\" 2>&1", QUILLMAR_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto [status, out] = RunProgram(argv, {}, 60s);
    EXPECT_EQ(status, c.status) << c.what << "\n" << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.what << "\n" << out;
  }
}

}  // namespace
}  // namespace quillmar
