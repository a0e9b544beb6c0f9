#pragma once

// The product kinds of the game: how each looks and which orientations an
// output accepts of it (data/products/ProductTable.json).

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "grid/rotation_int.h"
#include "grid/unit_vector3_int.h"
#include "sim/product_definition.h"

namespace quillmar {

class ProductTableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A mark painted on one face of a product cube, in the cube's own frame.
struct ProductMark {
  enum class Pattern {
    Dot,    // a round spot in the middle of the face: looks the same turned about the face
    Bar,    // a stripe across the face along `toward`: the same turned half about the face
    Arrow,  // an arrow pointing along `toward`: the same only as it is
  };
  Pattern pattern = Pattern::Dot;
  UnitVector3Int face;    // the face's outward direction
  UnitVector3Int toward;  // in the face's plane; unused for a dot
};

struct ProductLook {
  int kind = 0;
  std::string name;
  uint32_t colour = 0xffffff;  // 0xRRGGBB
  std::vector<ProductMark> marks;
};

struct ProductTable {
  std::vector<ProductLook> looks;             // by kind, 0 to 12
  std::vector<ProductDefinition> definitions;  // by kind, the masks the file gives
};

// The rotations (relative to its own frame) under which a look is unchanged.
std::vector<RotationInt> LookSymmetries(const ProductLook& look);
// The rotationMask that accepts exactly the look's symmetries.
uint64_t LookRotationMask(const ProductLook& look);

// Reads and checks the table: kinds 0 to 12 in order, each mark on a face
// with a direction in that face's plane. Throws ProductTableError.
ProductTable ReadProductTable(const std::string& json_text);
ProductTable LoadProductTable(const std::filesystem::path& file);

// "products/ProductTable.json" under the game's data folder.
std::filesystem::path ProductTableFile(const std::filesystem::path& resources_dir);

// The definitions as a simulation run shares them.
ProductDefinitions SharedDefinitions(const ProductTable& table);

}  // namespace quillmar
