/*
 * Checks the collection that draws many copies of one look by instancing. Entries are added with a
 * rotation, a movement and perhaps a group, and DrawMeshInstanced hands batches of matrices to a
 * callback, which here records them instead of drawing. The tests read positions back from those
 * matrices. The shift time is static and so shared by all collections, which means a test that
 * depends on it has to set it.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "world/look_meshes.h"
#include "world/world_coll.h"
#include "sim/blocks.h"

namespace quillmar {
namespace {

// Two materials mean two draw calls per batch, which lets the tests see the order of submeshes and
// batches.
TemplateRef TwoMaterialLook() {
  auto look = std::make_shared<DisplayTemplate>();
  look->mesh = BuildLookMesh({});
  look->materials = {nullptr, nullptr};  // the draws are only counted
  return look;
}

TEST(WorldColl, ACellOf1001EntriesDrawsInBatchesOf500_500And1PerDrawCall) {
  WorldColl coll(TwoMaterialLook());
  for (int i = 0; i < 1001; ++i) coll.Add(Int3(i, 0, 0), RotationInt::identity, UnitVector3Int::zero, nullptr);
  std::vector<std::pair<int, size_t>> draws;  // submesh, instances
  std::vector<Vec3> firsts;
  coll.DrawMeshInstanced(Mat4(1), [&](const DrawCall& call, const Mesh&, std::span<const Mat4> m) {
    draws.emplace_back(call.submesh_index, m.size());
    // Column 3 of a matrix is its translation, here the cell of the batch's first entry.
    firsts.push_back(Vec3(m[0][3]));
  });
  // 1001 entries split into 500, 500 and 1, and both submeshes of a batch are drawn before the
  // next batch starts.
  const std::vector<std::pair<int, size_t>> expected{{0, 500}, {1, 500}, {0, 500}, {1, 500}, {0, 1}, {1, 1}};
  EXPECT_EQ(draws, expected);
  EXPECT_EQ(firsts[2], Vec3(500, 0, 0));
  EXPECT_EQ(firsts[4], Vec3(1000, 0, 0));
}

TEST(WorldColl, AnEmptyCellDrawsNothing) {
  WorldColl coll(TwoMaterialLook());
  int calls = 0;
  coll.DrawMeshInstanced(Mat4(1), [&](const DrawCall&, const Mesh&, std::span<const Mat4>) { ++calls; });
  EXPECT_EQ(calls, 0);
}

// Where each entry is drawn after SetShiftTime(delta).
std::vector<Vec3> DrawnPositions(const WorldColl& coll, const Mat4& world = Mat4(1)) {
  std::vector<Vec3> at;
  coll.DrawMeshInstanced(world, [&](const DrawCall& call, const Mesh&, std::span<const Mat4> m) {
    // Every submesh gets the same matrices, so only the first is read; otherwise each entry would
    // be listed twice.
    if (call.submesh_index != 0) return;
    for (const Mat4& matrix : m) at.push_back(Vec3(matrix[3]));
  });
  return at;
}

TEST(WorldColl, MovingEntriesAreDrawnBackAlongTheirMovementByDelta) {
  WorldColl coll(TwoMaterialLook());
  Group moving{UnitVector3Int::forward};
  coll.Add(Int3(1, 2, 3), RotationInt::identity, moving.movement, &moving);
  coll.Add(Int3(5, 0, 0), RotationInt::identity, UnitVector3Int::zero, nullptr);
  struct Case {
    float delta;
    Vec3 moving_at;
  };
  // The entry's own cell is where the movement ends. Moving along +z, it is drawn at z = 3 - 1 = 2
  // for delta -1 and at 2.5 for -0.5.
  for (const Case c : {Case{-1, Vec3(1, 2, 2)}, Case{-0.5f, Vec3(1, 2, 2.5f)}, Case{0, Vec3(1, 2, 3)}}) {
    WorldColl::SetShiftTime(c.delta);
    const std::vector<Vec3> at = DrawnPositions(coll);
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(at[0], c.moving_at) << "delta " << c.delta;
    EXPECT_EQ(at[1], Vec3(5, 0, 0)) << "a still entry never moves";
  }
  // Put back to zero because the value is static and would otherwise carry over into the check
  // below and into other tests.
  WorldColl::SetShiftTime(0);
  // The world matrix applies after the entry's own.
  const Mat4 world = glm::translate(Mat4(1), Vec3(10, 0, 0));
  EXPECT_EQ(DrawnPositions(coll, world)[0], Vec3(11, 2, 3));
}

TEST(WorldColl, RotatingEntriesGoThroughTheirGroupsMatrix) {
  WorldColl coll(TwoMaterialLook());
  Group turning;
  GroupRotationInfo info{Int3(0, 0, 0), RotationInt::identity};
  info.rendering_matrix = glm::translate(Mat4(1), Vec3(0, 7, 0));
  coll.AddRotInfo(Int3(1, 0, 0), RotationInt::identity, &info, &turning);
  // A rotating entry has no direction of travel; its movement field holds a marker value instead.
  EXPECT_EQ(coll.entries()[0].movement, WorldColl::kMovementRotating);
  // The group's matrix lifts by 7, and the entry's own cell (1, 0, 0) goes through it.
  EXPECT_EQ(DrawnPositions(coll)[0], Vec3(1, 7, 0));
}

TEST(WorldColl, HighlightSlotsArePaddedUpToEachGroupedEntry) {
  WorldColl coll(TwoMaterialLook());
  Group g1, g2;
  coll.Add(Int3(0, 0, 0), RotationInt::identity, UnitVector3Int::zero, nullptr);
  coll.Add(Int3(1, 0, 0), RotationInt::identity, UnitVector3Int::zero, &g1);
  coll.Add(Int3(2, 0, 0), RotationInt::identity, UnitVector3Int::zero, nullptr);
  coll.Add(Int3(3, 0, 0), RotationInt::identity, UnitVector3Int::zero, &g2);
  coll.Add(Int3(4, 0, 0), RotationInt::identity, UnitVector3Int::zero, nullptr);
  // A slot has the same index as its entry, so ungrouped entries in between need a null. The last
  // entry has no group and none after it does, so the list ends at four.
  const std::vector<const Group*> expected{nullptr, &g1, nullptr, &g2};
  EXPECT_EQ(coll.highlight_groups(), expected);

  WorldColl::SetShiftTime(0);
  const Group* closest = nullptr;
  const float left = coll.FindClosest(Vec3(3.2f, 0, 0), 0.75f, closest);
  EXPECT_EQ(closest, &g2);
  // The point is 0.2 from the entry at x = 3, and 0.2 squared is 0.04; the value returned is a
  // squared distance lowered by 0.001.
  EXPECT_NEAR(left, 0.04f - 0.001f, 1e-5);
  closest = nullptr;
  coll.FindClosest(Vec3(2, 5, 0), 0.75f, closest);
  EXPECT_EQ(closest, nullptr) << "nothing within reach";
}

TEST(WorldColl, AnInvalidRotationByteDrawsTiltedInsteadOfFailing) {
  const Mat4& tilted = WorldColl::ROTATE()[0];
  EXPECT_FALSE(RotationInt::ByteValid(0));
  EXPECT_NE(tilted, Mat4(1));
  const Vec3 up = Vec3(tilted * Vec4(0, 1, 0, 0));
  // An upright rotation would leave x and z of the up vector at zero, so this sum shows a visible
  // tilt. The w of 0 above keeps translation out of it.
  EXPECT_GT(std::abs(up.x) + std::abs(up.z), 0.3f);
  EXPECT_EQ(WorldColl::ROTATE()[RotationInt::identity.ToByte()], Mat4(1));
}

}  // namespace
}  // namespace quillmar
