#include <gtest/gtest.h>

#include <vector>

#include "engine/render/render_fixture.h"

namespace quillmar {
namespace {

// The drawable form of line segments that the simulation's line meshes
// hold: each segment a zero-width quad whose 4-component UVs carry the
// direction and a side/end value.
Mesh SegmentsMesh(const std::vector<Vec3>& points, const std::vector<uint32_t>& pairs) {
  std::vector<Vec3> vertices;
  std::vector<Vec4> uvs;
  std::vector<uint32_t> triangles;
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const Vec3 a = points[pairs[i]];
    const Vec3 b = points[pairs[i + 1]];
    const Vec3 d = b - a;
    const auto base = static_cast<uint32_t>(vertices.size());
    vertices.insert(vertices.end(), {a, a, b, b});
    uvs.insert(uvs.end(), {Vec4(d, 1), Vec4(-d, -1), Vec4(d, -1.25f), Vec4(-d, 1.25f)});
    triangles.insert(triangles.end(), {base, base + 1, base + 3, base, base + 3, base + 2});
  }
  Mesh mesh;
  mesh.SetVertices(std::move(vertices));
  mesh.SetUvs(std::move(uvs));
  mesh.SetIndices(std::move(triangles), Topology::Triangles);
  return mesh;
}

using testing::CountNot;

class LineMeshTest : public testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    UseOrthographicView();
    material_ = renderer_->NewMaterial("line");
    material_->set_color(Color(1, 1, 0, 1));
    // 0.25 world units on a view 2 units high of 64 pixels: 8 pixels.
    material_->properties().SetFloat(property::kLineWidth, 0.25f);
    renderer_.get()->before_cull().Add([this](Camera& camera) {
      if (mesh_) renderer_->DrawMesh(camera, *mesh_, 0, *material_, Mat4(1), 0);
    });
  }

  // Lit pixels along a row or a column of the picture.
  static int LitInRow(const Image& image, int y) {
    int lit = 0;
    for (int x = 0; x < image.width(); ++x) lit += image.At(x, y).r > 128 ? 1 : 0;
    return lit;
  }
  static int LitInColumn(const Image& image, int x) {
    int lit = 0;
    for (int y = 0; y < image.height(); ++y) lit += image.At(x, y).r > 128 ? 1 : 0;
    return lit;
  }

  std::shared_ptr<Material> material_;
  std::unique_ptr<Mesh> mesh_;
};

TEST_F(LineMeshTest, ZeroWidthQuadsShowAsBandsOfTheMaterialsWidth) {
  // A horizontal segment from x = -0.5 to 0.5 (pixels 16 to 48).
  mesh_ = std::make_unique<Mesh>(SegmentsMesh({Vec3(-0.5f, 0, 0), Vec3(0.5f, 0, 0)}, {0, 1}));
  Image image = Frame();
  EXPECT_EQ(LitInColumn(image, 32), 8);
  // Each end reaches half the width further: 32 + 8 pixels long.
  EXPECT_EQ(LitInRow(image, 31), 40);
  EXPECT_EQ(CountNot(image, Pixel{0, 0, 0, 255}), 8 * 40);

  // The same vertically, drawn from top to bottom.
  mesh_ = std::make_unique<Mesh>(SegmentsMesh({Vec3(0, 0.5f, 0), Vec3(0, -0.5f, 0)}, {0, 1}));
  image = Frame();
  EXPECT_EQ(LitInRow(image, 32), 8);
  EXPECT_EQ(LitInColumn(image, 31), 40);
}

TEST_F(LineMeshTest, WidthFollowsTheProperty) {
  mesh_ = std::make_unique<Mesh>(SegmentsMesh({Vec3(-0.5f, 0, 0), Vec3(0.5f, 0, 0)}, {0, 1}));
  for (const auto& [width, pixels] : {std::pair{0.125f, 4}, std::pair{0.5f, 16}}) {
    material_->properties().SetFloat(property::kLineWidth, width);
    EXPECT_EQ(LitInColumn(Frame(), 32), pixels) << "width " << width;
  }
}

TEST_F(LineMeshTest, ChainedSegmentsCloseTheirCorner) {
  // An L: right then up, meeting at (0.5, -0.5).
  mesh_ = std::make_unique<Mesh>(
      SegmentsMesh({Vec3(-0.5f, -0.5f, 0), Vec3(0.5f, -0.5f, 0), Vec3(0.5f, 0.5f, 0)}, {0, 1, 1, 2}));
  const Image image = Frame();
  // The outer corner pixel of the joint, (0.5 + 0.1, -0.5 - 0.1).
  EXPECT_GT(image.At(51, 51).r, 128);
  // An empty mesh (no segments) draws nothing.
  mesh_ = std::make_unique<Mesh>(SegmentsMesh({}, {}));
  EXPECT_EQ(CountNot(Frame(), Pixel{0, 0, 0, 255}), 0);
}

}  // namespace
}  // namespace quillmar
