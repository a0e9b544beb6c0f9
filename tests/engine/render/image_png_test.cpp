#include <gtest/gtest.h>

#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/mesh_builders.h"
#include "engine/render/png.h"
#include "engine/render/render_fixture.h"

namespace quillmar {
namespace {

using testing::Describe;

// An off-screen camera sees a red quad over the top half of its picture
// and a green one over the bottom half, on blue.
class OffscreenTest : public testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    target_ = std::make_unique<RenderTarget>(SurfaceSize{32, 16});
    offscreen_.projection = Projection::Orthographic;
    offscreen_.orthographic_size = 1;
    offscreen_.position = Vec3(0, 0, -10);
    offscreen_.clear_color = Color(0, 0, 1, 1);
    offscreen_.target = CameraTarget::Offscreen(*target_);
    offscreen_.culling_mask = 1u << 30;
    offscreen_.enabled = false;
    renderer_->Add(offscreen_);
    quad_ = std::make_shared<const Mesh>(MakeQuad());
    auto red = renderer_->NewMaterial("unlit_color");
    red->set_color(Color(1, 0, 0, 1));
    auto green = renderer_->NewMaterial("unlit_color");
    green->set_color(Color(0, 1, 0, 1));
    top_ = testing::Renderer(quad_, red, HalfAt(0.5f), 30);
    bottom_ = testing::Renderer(quad_, green, HalfAt(-0.5f), 30);
    renderer_->Add(top_);
    renderer_->Add(bottom_);
  }

  void TearDown() override {
    target_.reset();
    RenderTest::TearDown();
  }

  // A band 2 wide and 0.5 high, centred at height y (of a view 2 high whose
  // width is 4 at this aspect).
  static Mat4 HalfAt(float y) {
    return glm::translate(Mat4(1), Vec3(0, y * 0.5f, 0)) * glm::scale(Mat4(1), Vec3(2, 0.5f, 1));
  }

  std::unique_ptr<RenderTarget> target_;
  Camera offscreen_;
  std::shared_ptr<const Mesh> quad_;
  MeshRenderer top_, bottom_;
};

void ExpectBands(const Image& image) {
  ASSERT_EQ(image.width(), 32);
  ASSERT_EQ(image.height(), 16);
  // Rows from the top: blue, red, green, blue; the quads span x 8..23.
  const struct {
    int x, y;
    Pixel expected;
  } cases[] = {
      {16, 1, {0, 0, 255, 255}}, {16, 5, {255, 0, 0, 255}}, {16, 10, {0, 255, 0, 255}},
      {16, 14, {0, 0, 255, 255}}, {2, 5, {0, 0, 255, 255}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(image.At(c.x, c.y), c.expected) << c.x << ", " << c.y << ": " << Describe(image.At(c.x, c.y));
  }
}

TEST_F(OffscreenTest, RenderReadsBackAsRgbaAndRgb) {
  renderer_->Render(offscreen_);
  ExpectBands(target_->Read(PixelFormat::Rgba8));
  const Image rgb = target_->Read(PixelFormat::Rgb8);
  EXPECT_EQ(rgb.bytes().size(), 32u * 16u * 3u);
  ExpectBands(rgb);
}

TEST_F(OffscreenTest, PngWrittenToDiskReadsBackWithTheSamePixels) {
  renderer_->Render(offscreen_);
  const Image picture = target_->Read(PixelFormat::Rgba8);
  const auto path = std::filesystem::temp_directory_path() /
                    ("quillmar_render_" + std::to_string(::getpid()) + ".png");
  std::string error;
  ASSERT_TRUE(WritePng(picture, path, &error)) << error;
  const std::optional<Image> read = ReadPng(path, PixelFormat::Rgba8, &error);
  std::filesystem::remove(path);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->bytes(), picture.bytes());
  ExpectBands(*read);
  // An RGB file of the same picture reads back as RGBA with opaque alpha.
  const std::optional<Image> from_rgb =
      DecodePng(EncodePng(picture.Converted(PixelFormat::Rgb8)), PixelFormat::Rgba8);
  ASSERT_TRUE(from_rgb);
  EXPECT_EQ(from_rgb->bytes(), picture.bytes());
}

TEST_F(OffscreenTest, DamagedOrMissingFilesAreReportedNotDecoded) {
  std::string error;
  EXPECT_FALSE(DecodePng({1, 2, 3, 4}, PixelFormat::Rgba8, &error));
  EXPECT_NE(error.find("not a PNG"), std::string::npos) << error;
  std::vector<uint8_t> cut = EncodePng(Image(8, 8, PixelFormat::Rgb8));
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(DecodePng(cut, PixelFormat::Rgba8, &error));
  EXPECT_FALSE(ReadPng("/nonexistent/picture.png", PixelFormat::Rgba8, &error));
  EXPECT_FALSE(WritePng(Image(2, 2, PixelFormat::Rgba8), "/nonexistent/dir/out.png", &error));
}

TEST_F(OffscreenTest, DrawnImageShowsTheRightWayUpOnAQuad) {
  renderer_->Render(offscreen_);
  // The main camera sees the off-screen picture on a quad over its whole
  // view: red above green.
  UseOrthographicView();
  auto shown = renderer_->NewMaterial("unlit_texture");
  shown->set_main_texture(target_->color_texture());
  MeshRenderer screen = testing::Renderer(quad_, shown, glm::scale(Mat4(1), Vec3(2, 2, 1)), 0);
  renderer_->Add(screen);
  camera_.culling_mask = 1u << 0;
  const Image image = Frame();
  EXPECT_EQ(image.At(32, 20).r, 255) << Describe(image.At(32, 20));
  EXPECT_EQ(image.At(32, 44).g, 255) << Describe(image.At(32, 44));
  renderer_->Remove(screen);
}

}  // namespace
}  // namespace quillmar
