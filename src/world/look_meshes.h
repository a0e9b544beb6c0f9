#pragma once

// The meshes of block and product looks, built from small descriptions in
// the scene data: a body box (submesh 0, the look's first material) and the
// marks that show which way a machine works (submesh 1, its second
// material): a belt's arrow, a welder's nozzle, a sensor's eye, a pusher's
// face, a tunnel mouth, an output's count.

#include <memory>
#include <string>
#include <vector>

#include "engine/render/mesh.h"
#include "grid/unit_vector3_int.h"
#include "levels/product_table.h"

namespace quillmar {

struct LookMark {
  enum class Shape {
    Arrow,   // a stripe with a head, pointing along `toward`
    Plate,   // most of the face, raised (a pusher's face)
    Nozzle,  // a short square spout sticking out of the face
    Eye,     // a small square in the middle of the face
    Ring,    // a square frame along the face's edge (a tunnel's mouth)
    Spot,    // a smaller square in the middle, flush (product dot)
    Bar,     // a stripe across the face along `toward`
    Digits,  // the number `number` (0 to 10) drawn in segments
    Cross,   // an "X" over the face
    Turn,    // a bent arrow: the turning direction about the face
  };
  Shape shape = Shape::Arrow;
  UnitVector3Int face = UnitVector3Int::forward;
  UnitVector3Int toward = UnitVector3Int::up;
  int number = 0;
};

struct LookShape {
  Vec3 body_size{0.9f, 0.9f, 0.9f};
  Vec3 body_offset{0, 0, 0};
  std::vector<LookMark> marks;
};

// Submesh 0: the body; submesh 1: the marks (empty when there are none).
std::shared_ptr<Mesh> BuildLookMesh(const LookShape& shape);

// A product cube (slightly smaller than a cell) with the marks of its look.
LookShape ProductLookShape(const ProductLook& look);

// Reads a mark shape's name ("arrow", "plate", ...); throws on others.
LookMark::Shape MarkShapeNamed(const std::string& name);
UnitVector3Int DirectionNamed(const std::string& name);

}  // namespace quillmar
