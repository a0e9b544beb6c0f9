#pragma once

// The two-character tokens of a level source's layers: which block kind and
// rotation each stands for.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "grid/rotation_int.h"
#include "sim/model.h"

namespace quillmar {

// A block as a level source names it: its stored tag (walls negative,
// products 127 - kind) and its rotation.
struct BlockSpec {
  int tag = 0;
  RotationInt rotation = RotationInt::identity;

  friend bool operator==(const BlockSpec&, const BlockSpec&) = default;
  Model::BlockPtr MakeBlock(Int3 cell) const;
};

// The built-in tokens plus those a source file defines with "token" lines.
class BlockTokens {
 public:
  // The empty cell.
  static constexpr std::string_view kEmpty = "..";

  // Nothing for an unknown token or for the empty cell.
  std::optional<BlockSpec> Find(std::string_view token) const;
  bool IsKnown(std::string_view token) const { return token == kEmpty || Find(token).has_value(); }

  // Adds a token from the text after "token": "XY = KIND [NUMBER] [ROTATION]".
  // Returns an error message, or nothing on success.
  std::optional<std::string> Define(std::string_view definition);

 private:
  std::map<std::string, BlockSpec, std::less<>> defined_;
};

// A rotation from "forward=DIR right=DIR" or "rotation=CODE"; nothing (with
// the reason in error) when it is neither or not a rotation of the cube.
std::optional<RotationInt> ParseRotation(std::string_view text, std::string& error);

// The machine kinds a player can place, by the names sources use
// ("conveyor", "rotator", ...): their tags.
std::optional<int> PlayerBlockTag(std::string_view name);
bool IsPlayerBlockTag(int tag);

}  // namespace quillmar
