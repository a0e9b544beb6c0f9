/*
 * Runs the snapshot and gif commands in-process on a built-in level and its solution, then reads
 * the written files back to judge them. Pictures are compared by how many pixels differ, not
 * against stored images, so the thresholds leave room for small rendering changes. Other tests
 * cover the exit statuses for bad input and the permission bits of new files. Each test writes
 * under names that carry the process id.
 */
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/render/pixel_difference.h"
#include "apps/run_command.h"
#include "apps/test_paths.h"
#include "engine/render/png.h"
#include "levels/settings.h"

namespace quillmar {
namespace {

using testing::DifferentPixels;

using testing::Quillmar;
using testing::TempFile;

// Joins the codename and extension in the solutions folder, so ".jlv" gives the level and
// ".s1.jsl" the solution lying beside it.
std::string Level(const std::string& codename, const std::string& extension) {
  return (DefaultResourcesDir() / "levels" / "solutions" / (codename + extension)).string();
}

// A built-in level and its reference solution, as a player sees it run.
TEST(SnapshotCommand, PicturesOfABuiltInSolutionShowTheFactoryAndItsProductsMoving) {
  const std::string level = Level("C-ABOUTFACEQW", ".jlv"), solution = Level("C-ABOUTFACEQW", ".s1.jsl");
  const std::string at0 = TempFile("cycle0.png"), at6 = TempFile("cycle6.png"), empty = TempFile("empty.png");
  for (const auto& [cycle, out] : {std::pair{"0", at0}, std::pair{"6", at6}}) {
    const auto result = Quillmar({"snapshot", level, solution, "--cycle", cycle, "--size", "320x240", "-o", out});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("cycle " + std::string(cycle)), std::string::npos) << result.out;
  }
  // With no solution given, the picture holds the level alone; it is the baseline that shows below
  // whether the solution's machines were drawn.
  const auto level_only = Quillmar({"snapshot", level, "--size", "320x240", "-o", empty});
  ASSERT_EQ(level_only.status, 0) << level_only.err;
  const auto p0 = ReadPng(at0, PixelFormat::Rgb8), p6 = ReadPng(at6, PixelFormat::Rgb8), pe = ReadPng(empty, PixelFormat::Rgb8);
  // The pictures are dereferenced from here on, so a failed read has to end the test now.
  ASSERT_TRUE(p0 && p6 && pe);
  EXPECT_EQ(p0->width(), 320);
  EXPECT_EQ(p0->height(), 240);
  // The walls fill a good part of the picture; the sky is the rest.
  const Pixel corner = p0->At(2, 2);
  int not_sky = 0;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      const Pixel p = p0->At(x, y);
      // The three channel differences are summed: 20 in each channel gives 60 and still counts as
      // sky, 21 in each gives 63 and does not.
      not_sky += std::abs(p.r - corner.r) + std::abs(p.g - corner.g) + std::abs(p.b - corner.b) > 60;
    }
  }
  // At least a tenth of the picture, more than 7680 of its 76800 pixels, must differ from the
  // corner.
  EXPECT_GT(not_sky, 320 * 240 / 10);
  EXPECT_GT(DifferentPixels(*p0, *p6), 50) << "products moved between cycles 0 and 6";
  EXPECT_GT(DifferentPixels(*p0, *pe), 50) << "the solution's machines show";
}

TEST(SnapshotCommand, BadArgumentsAndFilesAreReported) {
  const std::string out = TempFile("bad.png");
  // Wrong arguments, here no level and then a negative cycle, give status 2; a level file that is
  // missing gives status 1.
  EXPECT_EQ(Quillmar({"snapshot", "-o", out}).status, 2);
  EXPECT_EQ(Quillmar({"snapshot", Level("C-ABOUTFACEQW", ".jlv"), "--cycle", "-3", "-o", out}).status, 2);
  const auto missing = Quillmar({"snapshot", TempFile("nowhere.jlv"), "-o", out});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("nowhere.jlv"), std::string::npos) << missing.err;
}

// Pictures are for sharing: whoever may read the user's other new files may
// read them.
TEST(PictureCommands, PicturesAreReadableAsTheUsersUmaskAllows) {
  const std::string level = Level("C-ABOUTFACEQW", ".jlv"), solution = Level("C-ABOUTFACEQW", ".s1.jsl");
  const std::string png = TempFile("shared.png"), gif = TempFile("shared.gif");
  for (const mode_t mask : {mode_t{022}, mode_t{002}}) {
    SCOPED_TRACE(mask);
    // Creating a file applies the umask, but overwriting one keeps its old mode, so files from the
    // previous round must go first.
    std::filesystem::remove(png);
    std::filesystem::remove(gif);
    // The mask belongs to the whole process, and the commands run inside it. It is put back before
    // the first ASSERT, which could otherwise leave the test early with the mask still changed.
    const mode_t old = ::umask(mask);
    const auto snapshot = Quillmar({"snapshot", level, "--size", "32x24", "-o", png});
    const auto animation = Quillmar({"gif", level, solution, "-o", gif, "--cycles", "1", "--size", "32x24"});
    ::umask(old);
    ASSERT_EQ(snapshot.status, 0) << snapshot.err;
    ASSERT_EQ(animation.status, 0) << animation.err;
    const auto mode = [](const std::string& path) {
      return static_cast<mode_t>(std::filesystem::status(path).permissions()) & 0777;
    };
    // For mask 022 this expects 0644, and for 002 it expects 0664.
    EXPECT_EQ(mode(png), 0666 & ~mask);
    EXPECT_EQ(mode(gif), 0666 & ~mask);
  }
  std::filesystem::remove(png);
  std::filesystem::remove(gif);
}

TEST(GifCommand, AnAnimationOfASolutionHasAFramePerStepThatDiffersAsBlocksMove) {
  const std::string out = TempFile("run.gif");
  const auto result = Quillmar({"gif", Level("C-ABOUTFACEQW", ".jlv"), Level("C-ABOUTFACEQW", ".s1.jsl"), "-o", out,
                                "--cycles", "5", "--frames-per-cycle", "3", "--fps", "10", "--size", "160x120"});
  ASSERT_EQ(result.status, 0) << result.err;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(out.c_str(), &error);
  ASSERT_NE(gif, nullptr);
  // Slurping loads every frame with its extension blocks, which the frame count and the lambda
  // below read.
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  EXPECT_EQ(gif->SWidth, 160);
  EXPECT_EQ(gif->SHeight, 120);
  // The first picture, three per cycle, and a second held at the end.
  EXPECT_EQ(gif->ImageCount, 1 + 5 * 3 + 10);
  // Later frames store only what changed (the rest is transparent): the
  // moving frames change something, the held end changes nothing.
  const auto changed = [&](int frame) {
    // A pixel counts as changed when its colour index is not the frame's transparent one. The loop
    // reads 160 * 120 indices, so it relies on each frame it is given covering the full canvas.
    GraphicsControlBlock control;
    DGifSavedExtensionToGCB(gif, frame, &control);
    const SavedImage& image = gif->SavedImages[frame];
    int n = 0;
    for (int i = 0; i < 160 * 120; ++i) n += image.RasterBits[i] != control.TransparentColor;
    return n;
  };
  // Of the 26 frames, 0 is the first picture, 1 to 15 are the moving steps and 16 to 25 the held
  // second at 10 frames per second. Frames 2 and 9 therefore fall in the motion, and the last one
  // in the hold.
  EXPECT_GT(changed(2), 20);
  EXPECT_GT(changed(9), 20);
  EXPECT_EQ(changed(gif->ImageCount - 1), 0);
  DGifCloseFile(gif, &error);
  EXPECT_LT(std::filesystem::file_size(out), 2u * 1024 * 1024);
}

}  // namespace
}  // namespace quillmar
