#include "factories/factories.h"

#include <algorithm>
#include <cmath>

#include "grid/int3.h"
#include "grid/rotation_int.h"
#include "sim/blocks.h"

namespace quillmar::bench {
namespace {

struct Record {
  int32_t word;
  Int3 cell;
};

// The machines of a tile, as stored in a level file: cells within x -1..30,
// z -4..1. An input at (1, 1, -4) releases millable cubes onto belts running
// forward; a miller over the belt mills them; a sensor over the last belt
// powers, through a conduit, a pusher that pushes them off into an
// eviscerator. A belt brings a cube under two welders next to a standing
// one; a rotator turns the cube in front of it; a blocker extends; an output
// waits for a milled cube that never comes, so the run never completes.
const Record kMachines[] = {
    {-14, {1, 0, -4}}, {-14, {1, 0, -3}},  {-14, {1, 0, -2}},  {-14, {1, 0, -1}},
    {-14, {1, 0, 0}},  {690, {1, 1, -4}},  {7538, {1, 2, -4}}, {114, {1, 1, -3}},
    {114, {1, 1, -2}}, {114, {1, 1, -1}},  {114, {1, 1, 0}},   {1962, {1, 3, -2}},
    {-14, {1, 4, 0}},  {234, {1, 3, 0}},   {-14, {-1, 3, 0}},  {298, {0, 3, 0}},
    {-14, {0, 1, 0}},  {343, {0, 2, 0}},   {-14, {5, 2, 0}},   {606, {4, 2, 0}},
    {-14, {10, 0, 0}}, {87, {10, 1, 0}},   {7986, {10, 2, 0}}, {7986, {12, 2, 0}},
    {-14, {11, 4, 0}}, {178, {11, 3, 0}},  {-14, {12, 4, 0}},  {178, {12, 3, 0}},
    {-14, {20, 0, 0}}, {1650, {20, 1, 0}}, {7922, {20, 1, 1}}, {-14, {23, 0, 0}},
    {407, {23, 1, 0}}, {1522, {30, 0, 0}}, {7474, {30, 1, 0}},
};

// The conveyor loop of a tile: a ring of belts around the rectangle
// x 0..35, z 3..6 at height 1, held by walls under its four corners, with a
// product on every other belt so that no two products touch and every
// product moves one cell along the ring each cycle.
constexpr int kLoopX0 = 0, kLoopX1 = 35, kLoopZ0 = 3, kLoopZ1 = 6;
// Tiles repeat this far apart along x and z.
constexpr int kTilePitchX = 40, kTilePitchZ = 12;

int32_t WordOf(const BaseBlock& block) {
  return Model::BlockWord(block);
}

int32_t ConveyorWord(UnitVector3Int forward, UnitVector3Int right) {
  ConveyorBlock conveyor;
  conveyor.rotation = RotationInt(forward, right);
  return WordOf(conveyor);
}

std::vector<Record> LoopRecords() {
  // The ring in the order products travel, with each belt's direction.
  std::vector<std::pair<Int3, int32_t>> ring;
  const int32_t to_right = ConveyorWord(UnitVector3Int::right, UnitVector3Int::back);
  const int32_t to_forward = ConveyorWord(UnitVector3Int::forward, UnitVector3Int::right);
  const int32_t to_left = ConveyorWord(UnitVector3Int::left, UnitVector3Int::forward);
  const int32_t to_back = ConveyorWord(UnitVector3Int::back, UnitVector3Int::left);
  for (int x = kLoopX0; x < kLoopX1; ++x) ring.push_back({{x, 1, kLoopZ0}, to_right});
  for (int z = kLoopZ0; z < kLoopZ1; ++z) ring.push_back({{kLoopX1, 1, z}, to_forward});
  for (int x = kLoopX1; x > kLoopX0; --x) ring.push_back({{x, 1, kLoopZ1}, to_left});
  for (int z = kLoopZ1; z > kLoopZ0; --z) ring.push_back({{kLoopX0, 1, z}, to_back});

  const int32_t wall = WordOf(Wall(0));
  const int32_t product = WordOf(ProductBlock(3));
  std::vector<Record> records;
  for (const Int3 corner : {Int3{kLoopX0, 0, kLoopZ0}, Int3{kLoopX1, 0, kLoopZ0},
                            Int3{kLoopX1, 0, kLoopZ1}, Int3{kLoopX0, 0, kLoopZ1}}) {
    records.push_back({wall, corner});
  }
  for (size_t i = 0; i < ring.size(); ++i) {
    records.push_back({ring[i].second, ring[i].first});
    if (i % 2 == 0) records.push_back({product, ring[i].first + Int3{0, 1, 0}});
  }
  return records;
}

// Blocks of a tile in the running geometry: everything but walls, plus the
// product on the input line.
int TileGeometryBlocks(const std::vector<Record>& loop) {
  const auto not_wall = [](const Record& r) { return r.word >= 0; };
  return static_cast<int>(std::count_if(std::begin(kMachines), std::end(kMachines), not_wall) +
                          std::count_if(loop.begin(), loop.end(), not_wall));
}

}  // namespace

std::vector<int32_t> FactoryBlockList(int target_blocks) {
  const std::vector<Record> loop = LoopRecords();
  const int tiles =
      std::max(1, (target_blocks + TileGeometryBlocks(loop) / 2) / TileGeometryBlocks(loop));
  const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(tiles))));
  std::vector<int32_t> list;
  list.reserve(static_cast<size_t>(tiles) * (std::size(kMachines) + loop.size()) * 4);
  for (int t = 0; t < tiles; ++t) {
    const Int3 offset{kTilePitchX * (t % columns), 0, kTilePitchZ * (t / columns)};
    const auto emit = [&](const Record& r) {
      const Int3 c = r.cell + offset;
      list.insert(list.end(), {r.word, c.x, c.y, c.z});
    };
    std::for_each(loop.begin(), loop.end(), emit);
    std::for_each(std::begin(kMachines), std::end(kMachines), emit);
  }
  return list;
}

Model MakeFactory(int target_blocks) {
  Model model;
  model.Deserialize(FactoryLevel(FactoryBlockList(target_blocks)));
  return model;
}

}  // namespace quillmar::bench
