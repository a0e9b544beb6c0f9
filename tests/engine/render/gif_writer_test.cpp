/*
 * Writes small animated GIFs to the temporary folder, reads them back as a viewer would show them
 * and compares the result with the pictures that went in. The writer tests look at colour accuracy
 * and at how many pixels a frame stores, with giflib's own quantiser as the yardstick for a single
 * picture. The recorder tests feed frames with their durations and check which are kept, at what
 * size and with what delays, and what the error says when writing fails.
 */
#include "engine/render/gif_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "engine/render/gif_frames.h"
#include "engine/render/gif_recorder.h"

namespace quillmar {
namespace {

using testing::MeanChannelDifference;
using testing::ReadGifFrames;

// The process id in the name keeps test processes that run at the same time from overwriting each
// other's files.
std::filesystem::path TempGif(const std::string& name) {
  return std::filesystem::path(::testing::TempDir()) /
         (std::to_string(getpid()) + "_" + name + ".gif");
}

Image Filled(int width, int height, Pixel colour) {
  Image image(width, height, PixelFormat::Rgb8);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.Set(x, y, colour);
  }
  return image;
}

// Thousands of colours: red across, green down, blue along the diagonal,
// with a small patch of a colour of its own.
Image Colourful(int width, int height) {
  Image image(width, height, PixelFormat::Rgb8);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Dividing by one less than the size lets the last column and row reach exactly 255: at
      // width 64, x = 63 gives 63 * 255 / 63. Both sizes must therefore be at least 2, or the
      // division is by zero.
      image.Set(x, y,
                {static_cast<uint8_t>(x * 255 / (width - 1)),
                 static_cast<uint8_t>(y * 255 / (height - 1)),
                 static_cast<uint8_t>((x + y) * 255 / (width + height - 2)), 255});
    }
  }
  for (int y = 2; y < 5; ++y) {
    for (int x = 2; x < 5; ++x) image.Set(x, y, {250, 230, 20, 255});
  }
  return image;
}

// Walks the pixels of the first picture, so the second must be at least as large. Alpha is not
// compared.
int LargestChannelDifference(const Image& a, const Image& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const Pixel p = a.At(x, y), q = b.At(x, y);
      largest = std::max({largest, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
    }
  }
  return largest;
}

// A clip that starts on a dark logo: the palette comes from every frame,
// not from the black first one.
TEST(GifWriter, AnAnimationThatStartsBlackKeepsTheColoursOfWhatFollows) {
  const Image colourful = Colourful(64, 64);
  GifWriter writer(64, 64, 10);
  writer.Add(Filled(64, 64, {0, 0, 0, 255}));
  writer.Add(colourful);
  writer.Add(colourful);
  const std::filesystem::path path = TempGif("black_first");
  std::string error;
  ASSERT_TRUE(writer.Write(path, &error)) << error;
  const auto read = ReadGifFrames(path, &error);
  ASSERT_TRUE(read) << error;
  ASSERT_EQ(read->frames.size(), 3u);
  EXPECT_EQ(read->frames[0].At(30, 30), (Pixel{0, 0, 0, 255})) << "black stays black";
  EXPECT_LT(MeanChannelDifference(read->frames[1], colourful), 5.0);
  // The mean alone would hide a few pixels that are far off, so the worst single channel has a
  // limit as well.
  EXPECT_LE(LargestChannelDifference(read->frames[1], colourful), 24);
  // Pixel (3, 3) is the middle of the nine-pixel patch. So few pixels hardly move the mean, hence
  // the exact check.
  EXPECT_EQ(read->frames[1].At(3, 3), (Pixel{250, 230, 20, 255}))
      << "the small patch keeps its colour";
  // Only what changed is stored.
  EXPECT_EQ(read->stored_pixels[0], 64 * 64);
  // The third frame equals the second, so each of its pixels is transparent and the reader keeps
  // what was there.
  EXPECT_EQ(read->stored_pixels[2], 0);
  std::filesystem::remove(path);
}

// One picture: at least as close as giflib's own quantiser gets it, from
// which the palette was made before it came from every frame.
TEST(GifWriter, ASinglePictureComesOutAtLeastAsCloseAsTheLibrarysQuantiserMakesIt) {
  constexpr int kWidth = 160, kHeight = 120;
  const Image picture = Colourful(kWidth, kHeight);
  const size_t n = static_cast<size_t>(kWidth) * kHeight;
  std::vector<GifByteType> r(n), g(n), b(n), indices(n);
  for (size_t i = 0; i < n; ++i) {
    // The planes are filled row by row: i = 161 is column 1 of row 1 at a width of 160. The loop
    // that rebuilds the quantised picture uses the same order.
    const Pixel p = picture.At(static_cast<int>(i % kWidth), static_cast<int>(i / kWidth));
    r[i] = p.r;
    g[i] = p.g;
    b[i] = p.b;
  }
  // Passed by pointer: giflib reads the number of colours wanted and writes back the number it
  // made.
  int colours = 255;
  std::vector<GifColorType> palette(256);
  ASSERT_EQ(GifQuantizeBuffer(kWidth, kHeight, &colours, r.data(), g.data(), b.data(),
                              indices.data(), palette.data()),
            GIF_OK);
  Image quantised(kWidth, kHeight, PixelFormat::Rgb8);
  for (size_t i = 0; i < n; ++i) {
    const GifColorType c = palette[indices[i]];
    quantised.Set(static_cast<int>(i % kWidth), static_cast<int>(i / kWidth),
                  {c.Red, c.Green, c.Blue, 255});
  }

  GifWriter writer(kWidth, kHeight, 10);
  writer.Add(picture);
  const std::filesystem::path path = TempGif("one_picture");
  std::string error;
  ASSERT_TRUE(writer.Write(path, &error)) << error;
  const auto read = ReadGifFrames(path, &error);
  ASSERT_TRUE(read) << error;
  ASSERT_EQ(read->frames.size(), 1u);
  // Both sides are measured against the same source picture, so the bound follows the quantiser's
  // result instead of a fixed number.
  EXPECT_LE(MeanChannelDifference(read->frames[0], picture),
            MeanChannelDifference(quantised, picture));
  std::filesystem::remove(path);
}

// Frames at 72 a second, every sixth recorded: each stands for 8 1/3
// centiseconds, so the delays alternate and add up to the time played.
TEST(GifRecorder, EveryNthFrameIsRecordedAtHalfSizeForTheTimeItStandsFor) {
  // Black and white pixels in turn: at half size each pixel is their mean.
  Image checker(8, 4, PixelFormat::Rgb8);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x)
      checker.Set(x, y, (x + y) % 2 ? Pixel{255, 255, 255, 255} : Pixel{0, 0, 0, 255});
  }
  GifRecorder recorder(6, std::nullopt);
  // Shown gets every frame with its duration, including the ones that are not recorded; Records
  // tells beforehand which ones count.
  for (int64_t frame = 1; frame <= 30; ++frame) {
    EXPECT_EQ(recorder.Records(frame), frame % 6 == 1) << frame;
    recorder.Shown(frame, 1.0 / 72, checker);
  }
  EXPECT_EQ(recorder.frame_count(), 5) << "frames 1, 7, 13, 19 and 25";
  const std::filesystem::path path = TempGif("recorded");
  std::string error;
  ASSERT_TRUE(recorder.Write(path, &error)) << error;
  const auto read = ReadGifFrames(path, &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->width, 4);
  EXPECT_EQ(read->height, 2);
  ASSERT_EQ(read->frames.size(), 5u);
  for (const int delay : read->delays) EXPECT_TRUE(delay == 8 || delay == 9) << delay;
  // Six frames of 1/72 s last 1/12 s, or 8.33 centiseconds, and five of those make 41.67. Delays
  // are whole numbers, so the sum can be 41 or 42; rounding each delay down to 8 would give 40 and
  // fail.
  EXPECT_NEAR(std::accumulate(read->delays.begin(), read->delays.end(), 0), 5 * 100.0 / 12, 1.0);
  const Pixel grey = read->frames[4].At(1, 1);
  // Any 2 x 2 block of the checker holds two white and two black pixels, with a mean of 127.5. The
  // margin of 2 allows for rounding and the palette.
  EXPECT_NEAR(grey.r, 128, 2);
  EXPECT_NEAR(grey.g, 128, 2);
  std::filesystem::remove(path);
}

TEST(GifRecorder, WithoutAFrameOrAFolderToWriteInItSaysWhy) {
  std::string error;
  const GifRecorder nothing(6, std::nullopt);
  EXPECT_FALSE(nothing.Write(TempGif("nothing"), &error));
  EXPECT_NE(error.find("no frame was drawn"), std::string::npos) << error;

  GifRecorder one(1, SurfaceSize{4, 4});
  one.Shown(1, 1.0 / 60, Filled(8, 8, {10, 20, 30, 255}));
  // The parent folder does not exist, so opening the file fails although a frame was recorded. The
  // message has to carry both the path and the system's reason.
  const std::filesystem::path nowhere = TempGif("no such folder") / "clip.gif";
  EXPECT_FALSE(one.Write(nowhere, &error));
  EXPECT_NE(error.find(nowhere.string()), std::string::npos) << error;
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

}  // namespace
}  // namespace quillmar
