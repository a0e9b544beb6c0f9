/*
 * Checks mesh data by itself, then what it looks like when drawn. The MeshData tests need no
 * renderer. MeshDrawTest draws mesh_ with white_ from a before_cull callback in every frame, so a
 * test refills the mesh or changes the material, calls Frame() and counts the pixels that are no
 * longer black. The last test writes a small shader of its own to show which UV channel arrives.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/mesh_builders.h"
#include "engine/render/render_fixture.h"

namespace quillmar {
namespace {

using testing::CountNot;

// Equal to the clear colour set by the fixture, so counting pixels that differ from it gives the
// area drawn.
constexpr Pixel kBlack{0, 0, 0, 255};

TEST(MeshData, FrontsOfGeneratedMeshesFaceOutwards) {
  for (const Mesh& mesh : {MakeBox(Vec3(1, 2, 3)), MakeSphere(0.5f, 6, 8), MakeQuad()}) {
    const std::vector<uint32_t>& triangles = mesh.submesh(0).indices;
    ASSERT_FALSE(triangles.empty());
    for (std::size_t i = 0; i < triangles.size(); i += 3) {
      const Vec3 a = mesh.vertices()[triangles[i]];
      const Vec3 b = mesh.vertices()[triangles[i + 1]];
      const Vec3 c = mesh.vertices()[triangles[i + 2]];
      // The normal of the first corner is enough: on the sphere the corners' normals differ a
      // little, but the cross product only has to point to the same side, not match exactly.
      const Vec3 outward = mesh.normals()[triangles[i]];
      EXPECT_GT(glm::dot(glm::cross(b - a, c - a), outward), 0) << "triangle " << i / 3;
    }
  }
  const Mesh box = MakeBox(Vec3(1, 2, 3));
  // Six faces with four corners each. Corners are not shared between faces, because each face
  // needs its own normal.
  EXPECT_EQ(box.vertices().size(), 24u);
  // The box is centred on the origin, so a size of (1, 2, 3) reaches half of that, (0.5, 1, 1.5),
  // each way.
  EXPECT_EQ(box.bounds().min, Vec3(-0.5f, -1, -1.5f));
  EXPECT_EQ(box.bounds().max, Vec3(0.5f, 1, 1.5f));
}

TEST(MeshData, ClearEmptiesAndCopiesAreIndependent) {
  Mesh mesh = MakeBox();
  Mesh copy(mesh);
  mesh.Clear();
  EXPECT_TRUE(mesh.vertices().empty());
  EXPECT_EQ(mesh.submesh_count(), 0);
  EXPECT_EQ(copy.vertices().size(), 24u);
  // Filling submesh 2 of a cleared mesh makes the count 3; submeshes 0 and 1 come into being
  // without indices.
  mesh.SetIndices({0, 1}, Topology::Lines, 2);
  EXPECT_EQ(mesh.submesh_count(), 3);
  EXPECT_TRUE(mesh.submesh(0).indices.empty());
  mesh.SetUvs(std::vector<Vec4>{Vec4(1, 2, 3, 4)});
  EXPECT_EQ(mesh.uv_components(), 4);
  // Setting two-component UVs replaces the four-component ones. They are still read back as Vec4,
  // with zeros for z and w, so uv_components() is what tells the two forms apart.
  mesh.SetUvs(std::vector<Vec2>{Vec2(1, 2)});
  EXPECT_EQ(mesh.uv_components(), 2);
  EXPECT_EQ(mesh.uvs()[0], Vec4(1, 2, 0, 0));
}

class MeshDrawTest : public testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    UseOrthographicView();
    white_ = renderer_->NewMaterial("unlit_color");
    // The callback reads mesh_ and white_ when the frame is drawn, so changes made after SetUp
    // count. A cleared mesh has no submeshes and the loop draws nothing.
    renderer_->before_cull().Add([this](Camera& camera) {
      for (int i = 0; i < mesh_.submesh_count(); ++i) renderer_->DrawMesh(camera, mesh_, i, *white_, Mat4(1), 0);
    });
  }

  // A square of side `side` centred on the origin, as one quad.
  void SetSquare(float side, int submesh = 0) {
    // The corners run bottom left, top left, top right, bottom right. The cross product of the
    // first two edges then points to -z, towards the camera, so the default culling keeps the
    // square. The reverse order would make it vanish.
    const float h = side / 2;
    mesh_.SetVertices({Vec3(-h, -h, 0), Vec3(-h, h, 0), Vec3(h, h, 0), Vec3(h, -h, 0)});
    mesh_.SetIndices({0, 1, 2, 3}, Topology::Quads, submesh);
  }

  Mesh mesh_;
  std::shared_ptr<Material> white_;
};

TEST_F(MeshDrawTest, QuadsDrawAsFilledSquaresAndRefillEachFrame) {
  SetSquare(1.0f);  // 32 x 32 pixels
  EXPECT_EQ(CountNot(Frame(), kBlack), 32 * 32);
  // The same Mesh object is filled again after it has been drawn, so the next frame must use the
  // new data. A side of 0.5 at 32 pixels a unit gives 16 pixels.
  mesh_.Clear();
  SetSquare(0.5f);
  EXPECT_EQ(CountNot(Frame(), kBlack), 16 * 16);
  mesh_.Clear();
  EXPECT_EQ(CountNot(Frame(), kBlack), 0);
}

TEST_F(MeshDrawTest, LinesTopologyDrawsThinLines) {
  // At 32 pixels a unit, y = 0.01 lies about a third of a pixel above the middle of the picture.
  // This keeps the line inside one pixel row and off the border between two.
  mesh_.SetVertices({Vec3(-0.5f, 0.01f, 0), Vec3(0.5f, 0.01f, 0)});
  mesh_.SetIndices({0, 1}, Topology::Lines);
  const int lit = CountNot(Frame(), kBlack);
  // One unit is 32 pixels; a pixel either way is allowed for how the line's ends are rasterised.
  EXPECT_GE(lit, 31);
  EXPECT_LE(lit, 33);
}

TEST_F(MeshDrawTest, BackFacesAreCulledUnlessTheMaterialSaysOtherwise) {
  // Wound the other way round: its front faces away from the camera.
  mesh_.SetVertices({Vec3(-0.5f, -0.5f, 0), Vec3(0.5f, -0.5f, 0), Vec3(0.5f, 0.5f, 0), Vec3(-0.5f, 0.5f, 0)});
  mesh_.SetIndices({0, 1, 2, 3}, Topology::Quads);
  EXPECT_EQ(CountNot(Frame(), kBlack), 0);
  // Culling front faces keeps exactly those that point away from the camera, so the reversed
  // square appears.
  white_->set_cull(CullMode::Front);
  EXPECT_EQ(CountNot(Frame(), kBlack), 32 * 32);
  white_->set_cull(CullMode::Off);
  EXPECT_EQ(CountNot(Frame(), kBlack), 32 * 32);
}

TEST_F(MeshDrawTest, UnreadableMeshStillDraws) {
  SetSquare(1.0f);
  // No frame has run yet, so the mesh must still be drawable although its vertices can no longer
  // be read and were never drawn before.
  mesh_.MarkNoLongerReadable();
  EXPECT_TRUE(mesh_.vertices().empty());
  EXPECT_FALSE(mesh_.readable());
  EXPECT_EQ(CountNot(Frame(), kBlack), 32 * 32);
}

TEST_F(MeshDrawTest, ExtraMaterialsDrawTheLastSubmeshAgain) {
  SetSquare(1.0f);
  auto red = renderer_->NewMaterial("unlit_color");
  red->set_color(Color(1, 0, 0, 1));
  auto green_over = renderer_->NewMaterial("unlit_color");
  green_over->set_color(Color(0, 1, 0, 0.5f));
  green_over->set_blend(BlendMode::Alpha);
  green_over->set_render_queue(kQueueTransparent);
  // The mesh has one submesh, so the second material draws that submesh again. Layer 1, with the
  // matching mask below, keeps out the fixture's own draw on layer 0, which would cover the same
  // pixels.
  MeshRenderer two_materials = testing::Renderer(std::make_shared<Mesh>(mesh_), red, Mat4(1), 1);
  two_materials.materials.push_back(green_over);
  renderer_->Add(two_materials);
  camera_.culling_mask = 1u << 1;
  const Pixel center = Frame().At(32, 32);
  // Green at alpha 0.5 over red leaves half of each: 255 x 0.5 is about 128.
  EXPECT_NEAR(center.r, 128, 2);
  EXPECT_NEAR(center.g, 128, 2);
  renderer_->Remove(two_materials);
}

TEST_F(MeshDrawTest, MaterialCopiesAndPropertyBlocksChangeOnlyTheirOwnDraws) {
  SetSquare(1.0f);
  white_->set_color(Color(1, 0, 0, 1));
  const std::shared_ptr<Material> copy = white_->Copy();
  copy->set_color(Color(0, 0, 1, 1));
  EXPECT_EQ(white_->color(), Color(1, 0, 0, 1));
  EXPECT_EQ(Frame().At(32, 32), (Pixel{255, 0, 0, 255}));

  MeshRenderer blocked = testing::Renderer(std::make_shared<Mesh>(mesh_), white_, Mat4(1), 2);
  // The block overrides the colour for this renderer alone. It shares white_, which stays red, so
  // a green pixel can only come from the block.
  blocked.property_block.SetColor(property::kColor, Color(0, 1, 0, 1));
  renderer_->Add(blocked);
  camera_.culling_mask = 1u << 2;
  EXPECT_EQ(Frame().At(32, 32), (Pixel{0, 255, 0, 255}));
  renderer_->Remove(blocked);
}

TEST_F(MeshDrawTest, DepthOnlyMaterialHidesWhatIsBehindIt) {
  SetSquare(1.0f);
  auto depth_only = renderer_->NewMaterial("unlit_color");
  depth_only->set_color_write(false);
  // One step ahead of the ordinary geometry, so that the blocker's depth is already written when
  // the white square is tested against it.
  depth_only->set_render_queue(kQueueGeometry - 1);
  Mesh blocker = MakeQuad();
  renderer_->before_cull().Add([&](Camera& camera) {
    // The camera is at z = -10, so z = -1 is nearer to it than the square at z = 0. The lambda
    // captures blocker and depth_only by reference; both must live until Frame() has run.
    renderer_->DrawMesh(camera, blocker, 0, *depth_only, glm::translate(Mat4(1), Vec3(0, 0, -1)), 0);
  });
  EXPECT_EQ(CountNot(Frame(), kBlack), 0);
}

}  // namespace
}  // namespace quillmar

namespace quillmar {
namespace {

// The second UV channel reaches shaders as a_uv2: a shader that shows it as
// a colour paints the quad with channel 1, not channel 0.
using UvChannelTest = testing::RenderTest;

TEST_F(UvChannelTest, TheSecondUvChannelReachesShaders) {
  UseOrthographicView();
  // The process id keeps test processes that run at the same time out of each other's files.
  const std::filesystem::path folder = ::testing::TempDir() + "uv2_shader_" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  {
    // The temporary stream closes at the end of its statement, so the text is on disk before the
    // Shader is given the path.
    std::ofstream(folder / "uv2.vert") << "in vec3 a_position;\nin vec4 a_uv2;\nin mat4 a_instance;\n"
                                          "out vec4 v_uv2;\nvoid main() {\n  v_uv2 = a_uv2;\n"
                                          "  gl_Position = u_view_projection * (a_instance * vec4(a_position, 1.0));\n}\n";
    std::ofstream(folder / "uv2.frag") << "in vec4 v_uv2;\nout vec4 frag_color;\n"
                                          "void main() { frag_color = vec4(v_uv2.xyz, 1.0); }\n";
  }
  const auto shader = std::make_shared<const Shader>("uv2", folder / "uv2.vert", folder / "uv2.frag",
                                                     std::vector<std::string>{}, ShaderDefaults{},
                                                     DefaultShaderFolder() / "common.glsl");
  const Material material(shader);
  Mesh quad = MakeQuad();
  // Channel 0 would paint red and channel 1 green, so the centre pixel tells which one reached
  // a_uv2.
  quad.SetUvs(0, std::vector<Vec4>(4, Vec4(1, 0, 0, 0)));
  quad.SetUvs(1, std::vector<Vec2>(4, Vec2(0, 1)));
  EXPECT_EQ(quad.uv_components(0), 4);
  EXPECT_EQ(quad.uv_components(1), 2);
  EXPECT_EQ(quad.uvs(1)[0], Vec4(0, 1, 0, 0));
  EXPECT_EQ(Mesh(quad).uvs(1).size(), 4u) << "copies keep both channels";
  renderer_->before_cull().Add(
      [&](Camera& camera) { renderer_->DrawMesh(camera, quad, 0, material, Mat4(1), 0); });
  const Pixel center = Frame().At(kSize / 2, kSize / 2);
  EXPECT_EQ(center, (Pixel{0, 255, 0, 255})) << testing::Describe(center);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quillmar
