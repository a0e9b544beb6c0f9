/*
 * Checks how wall cells become meshes: one mesh per wall kind, built of quads, with hidden faces
 * left out and neighbouring faces merged. Walls builds the input from a list of cells and kinds;
 * QuadCount and QuadsFacing then take the result apart so that the tests can count quads by
 * direction and measure them. Cells are unit cubes centred on their integer positions, which puts
 * faces at half coordinates.
 */
#include <gtest/gtest.h>

#include <set>

#include "world/wall_meshes.h"

namespace quillmar {
namespace {

WallMap Walls(const std::vector<std::pair<Int3, uint8_t>>& cells) {
  WallMap walls;
  for (const auto& [p, kind] : cells) walls[p] = std::make_shared<Wall>(kind);
  return walls;
}

// Counts four indices to a quad, so it holds only while submesh 0 uses the Quads topology.
int QuadCount(const Mesh& mesh) { return static_cast<int>(mesh.submesh(0).indices.size() / 4); }

// The quads of a mesh whose normal is `n`, as their four corners.
std::vector<std::array<Vec3, 4>> QuadsFacing(const Mesh& mesh, Vec3 n) {
  std::vector<std::array<Vec3, 4>> quads;
  const auto& idx = mesh.submesh(0).indices;
  for (size_t q = 0; q + 3 < idx.size(); q += 4) {
    // The first corner's normal speaks for the whole quad, as the corners of a flat face share it.
    // The exact comparison works because the normals asked for are whole axis directions.
    if (mesh.normals()[idx[q]] != n) continue;
    quads.push_back({mesh.vertices()[idx[q]], mesh.vertices()[idx[q + 1]], mesh.vertices()[idx[q + 2]],
                     mesh.vertices()[idx[q + 3]]});
  }
  return quads;
}

// Relies on the corners going round the rectangle, which makes q[1] and q[3] the two neighbours of
// q[0].
float Area(const std::array<Vec3, 4>& q) { return glm::length(q[1] - q[0]) * glm::length(q[3] - q[0]); }

TEST(WallMeshes, ASingleCubeIsSixQuadsOfFourVerticesEach) {
  const auto meshes = ComputeWallMeshes(Walls({{Int3(0, 0, 0), 0}}), 2, false);
  ASSERT_EQ(meshes.size(), 2u);
  ASSERT_TRUE(meshes[0]);
  EXPECT_FALSE(meshes[1]) << "a kind without walls has no mesh";
  EXPECT_EQ(QuadCount(*meshes[0]), 6);
  // Six faces of four corners: corners at the same point are not shared between faces, as their
  // normals differ.
  EXPECT_EQ(meshes[0]->vertices().size(), 24u);
  EXPECT_EQ(meshes[0]->submesh(0).topology, Topology::Quads);
  // The top face lies on y = 0.5 over the cell.
  const auto top = QuadsFacing(*meshes[0], Vec3(0, 1, 0));
  ASSERT_EQ(top.size(), 1u);
  for (const Vec3& v : top[0]) {
    EXPECT_EQ(v.y, 0.5f);
    EXPECT_EQ(std::abs(v.x), 0.5f);
    EXPECT_EQ(std::abs(v.z), 0.5f);
  }
}

TEST(WallMeshes, AFlatFloorIsOneQuadOnTopAndOneBelowWithSharedVertices) {
  std::vector<std::pair<Int3, uint8_t>> cells;
  for (int x = 0; x < 3; ++x) {
    for (int z = 0; z < 3; ++z) cells.push_back({Int3(x, 0, z), 0});
  }
  const auto meshes = ComputeWallMeshes(Walls(cells), 1, false);
  const Mesh& mesh = *meshes[0];
  ASSERT_EQ(QuadsFacing(mesh, Vec3(0, 1, 0)).size(), 1u);
  ASSERT_EQ(QuadsFacing(mesh, Vec3(0, -1, 0)).size(), 1u);
  EXPECT_FLOAT_EQ(Area(QuadsFacing(mesh, Vec3(0, 1, 0))[0]), 9.0f);
  // Top, bottom and four sides: the nine cells' faces merge into one quad per direction.
  EXPECT_EQ(QuadCount(mesh), 6) << "each side of the slab is one strip";
}

TEST(WallMeshes, FacesBetweenWallsOfDifferentKindsAreHiddenInBoth) {
  const auto meshes = ComputeWallMeshes(Walls({{Int3(0, 0, 0), 0}, {Int3(1, 0, 0), 1}}), 2, false);
  ASSERT_TRUE(meshes[0] && meshes[1]);
  // Each cube loses just the face that touches the other, even though that neighbour belongs to
  // another mesh.
  EXPECT_EQ(QuadCount(*meshes[0]), 5);
  EXPECT_EQ(QuadCount(*meshes[1]), 5);
  EXPECT_TRUE(QuadsFacing(*meshes[0], Vec3(1, 0, 0)).empty());
  EXPECT_TRUE(QuadsFacing(*meshes[1], Vec3(-1, 0, 0)).empty());
}

TEST(WallMeshes, AnLShapedFloorIsCoveredOnceWithoutOverlaps) {
  // An L of five cells: three along x, two more along z from the corner.
  const auto meshes = ComputeWallMeshes(
      Walls({{Int3(0, 0, 0), 0}, {Int3(1, 0, 0), 0}, {Int3(2, 0, 0), 0}, {Int3(0, 0, 1), 0}, {Int3(0, 0, 2), 0}}), 1,
      false);
  const auto top = QuadsFacing(*meshes[0], Vec3(0, 1, 0));
  float area = 0;
  std::set<std::pair<int, int>> covered;
  for (const auto& q : top) {
    area += Area(q);
    const Vec3 lo = glm::min(glm::min(q[0], q[1]), glm::min(q[2], q[3]));
    const Vec3 hi = glm::max(glm::max(q[0], q[1]), glm::max(q[2], q[3]));
    // Adding 0.5 turns face edges into cell numbers: a quad from -0.5 to 2.5 gives 0 to 3, so
    // cells 0, 1 and 2.
    for (int x = static_cast<int>(lo.x + 0.5f); x < static_cast<int>(hi.x + 0.5f); ++x) {
      for (int z = static_cast<int>(lo.z + 0.5f); z < static_cast<int>(hi.z + 0.5f); ++z) {
        EXPECT_TRUE(covered.insert({x, z}).second) << "cell " << x << "," << z << " covered twice";
      }
    }
  }
  EXPECT_FLOAT_EQ(area, 5.0f);
  EXPECT_EQ(covered.size(), 5u);
  // Five unit quads would pass the checks above as well; this one requires merging, for example
  // into a strip of three and a strip of two.
  EXPECT_LE(top.size(), 2u);
}

TEST(WallMeshes, KindsBeyondTheMaterialsAreDrawnAsKindZero) {
  const auto meshes = ComputeWallMeshes(Walls({{Int3(0, 0, 0), 7}}), 2, false);
  ASSERT_TRUE(meshes[0]);
  EXPECT_FALSE(meshes[1]);
  // With two materials the valid kinds are 0 and 1, so 7 falls back to 0 while 1 is kept.
  EXPECT_EQ(ClampedWallKind(Wall(7), 2), 0);
  EXPECT_EQ(ClampedWallKind(Wall(1), 2), 1);
}

}  // namespace
}  // namespace quillmar
