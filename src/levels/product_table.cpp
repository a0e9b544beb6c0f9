/*
 * Turns the product table's JSON into looks and definitions, two lists indexed by kind, and works
 * out from a look's marks which rotations leave it looking the same. LoadProductTable reads the
 * file and hands its text to ReadProductTable, which builds each entry with ReadMark and ParseMask
 * and lets the first problem end the whole read. Problems with the JSON or its entries come out as
 * ProductTableError, with the file's path put in front when a file was loaded. The masks are
 * stored as the file gives them; LookRotationMask computes one from the marks on its own.
 */
#include "levels/product_table.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <tuple>

#include <nlohmann/json.hpp>

namespace quillmar {
namespace fs = std::filesystem;
using U = UnitVector3Int;

namespace {

constexpr int kKinds = 13;

// A mark reduced to what can be seen: a bar along +d looks like a bar along -d.
std::tuple<int, int, int> Seen(const ProductMark& mark) {
  int toward = mark.toward.ToByte();
  if (mark.pattern == ProductMark::Pattern::Dot) toward = 0;
  // Relies on opposite directions having codes that differ only in the lowest bit: 4 and 5 both
  // become 4.
  if (mark.pattern == ProductMark::Pattern::Bar) toward = std::min(toward, toward ^ 1);
  return {static_cast<int>(mark.pattern), mark.face.ToByte(), toward};
}

// Sorted so that the order of marks in the file does not matter. Duplicates stay, so two looks
// match only if each mark occurs equally often in both.
std::vector<std::tuple<int, int, int>> SeenMarks(const std::vector<ProductMark>& marks) {
  std::vector<std::tuple<int, int, int>> seen;
  for (const ProductMark& mark : marks) seen.push_back(Seen(mark));
  std::sort(seen.begin(), seen.end());
  return seen;
}

// Rotations come in rising order of their byte code; codes that name no rotation are skipped.
std::vector<RotationInt> AllRotations() {
  std::vector<RotationInt> all;
  for (int code = 0; code < 64; ++code) {
    if (RotationInt::ByteValid(static_cast<uint8_t>(code))) {
      all.push_back(RotationInt::FromByte(static_cast<uint8_t>(code)));
    }
  }
  return all;
}

// The name must be spelled exactly as ToString writes it.
std::optional<U> DirectionNamed(const std::string& name) {
  for (U d : U::steps) {
    if (d.ToString() == name) return d;
  }
  return std::nullopt;
}

ProductMark ReadMark(const nlohmann::json& json, int kind) {
  const std::string where = "kind " + std::to_string(kind) + ": ";
  ProductMark mark;
  // A missing pattern reads as an empty string and ends in the unknown-pattern error below. One
  // that is not a string throws a JSON exception, which ReadProductTable turns into its own error.
  const std::string pattern = json.value("pattern", "");
  if (pattern == "dot") {
    mark.pattern = ProductMark::Pattern::Dot;
  } else if (pattern == "bar") {
    mark.pattern = ProductMark::Pattern::Bar;
  } else if (pattern == "arrow") {
    mark.pattern = ProductMark::Pattern::Arrow;
  } else {
    throw ProductTableError(where + "unknown mark pattern \"" + pattern + "\"");
  }
  auto face = DirectionNamed(json.value("face", ""));
  if (!face) throw ProductTableError(where + "a mark needs a face direction");
  mark.face = *face;
  if (mark.pattern != ProductMark::Pattern::Dot) {
    auto toward = DirectionNamed(json.value("toward", ""));
    // Perpendicular directions have a dot product of 0; a direction equal to the face gives 1 and
    // is refused.
    if (!toward || U::Dot(*toward, *face) != 0 || *toward == -*face) {
      throw ProductTableError(where + "a bar or arrow points along its face");
    }
    mark.toward = *toward;
  }
  return mark;
}

uint64_t ParseMask(const std::string& text, int kind) {
  size_t used = 0;
  uint64_t mask = 0;
  try {
    // Base 0 lets the prefix choose: "0x10" is 16, "10" is ten. Text without digits and a number
    // over 64 bits both throw, and are reported like any other bad mask.
    mask = std::stoull(text, &used, 0);
  } catch (const std::exception&) {
    used = 0;
  }
  // The whole text must be consumed: "0x1g" stops after three of four characters and is refused.
  if (used == 0 || used != text.size()) {
    throw ProductTableError("kind " + std::to_string(kind) + ": rotationMask \"" + text +
                            "\" is not a number");
  }
  return mask;
}

}  // namespace

// Turns all marks together and keeps the rotation if the same set of visible marks comes back. A
// look without marks therefore keeps every rotation, and a single dot keeps those that leave its
// face in place. The colour plays no part.
std::vector<RotationInt> LookSymmetries(const ProductLook& look) {
  const auto seen = SeenMarks(look.marks);
  std::vector<RotationInt> symmetries;
  for (RotationInt rotation : AllRotations()) {
    std::vector<ProductMark> turned = look.marks;
    for (ProductMark& mark : turned) {
      mark.face = rotation * mark.face;
      mark.toward = rotation * mark.toward;
    }
    if (SeenMarks(turned) == seen) symmetries.push_back(rotation);
  }
  return symmetries;
}

uint64_t LookRotationMask(const ProductLook& look) {
  uint64_t mask = 0;
  const std::vector<RotationInt> symmetries = LookSymmetries(look);
  for (RotationInt rotation : AllRotations()) {
    if (std::find(symmetries.begin(), symmetries.end(), rotation) == symmetries.end()) {
      // A set bit refuses a rotation, with code 0 at the top bit: code 5 lands on bit 58. Codes
      // that name no rotation stay 0, and a look without marks gives a mask of 0. The one must be
      // 64 bits wide for shifts this far.
      mask |= uint64_t{1} << (63 - rotation.ToByte());
    }
  }
  return mask;
}

ProductTable ReadProductTable(const std::string& json_text) {
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(json_text);
  } catch (const nlohmann::json::exception& error) {
    throw ProductTableError(std::string("not JSON: ") + error.what());
  }
  if (!json.is_object() || !json.contains("products") || !json["products"].is_array()) {
    throw ProductTableError("expected {\"products\": [...]}");
  }
  ProductTable table;
  try {
    for (const auto& entry : json["products"]) {
      ProductLook look;
      look.kind = entry.at("kind").get<int>();
      // Keeps position equal to kind in both lists: after kinds 0 and 1 the next entry must be 2,
      // so gaps and repeats are refused.
      if (look.kind != static_cast<int>(table.looks.size())) {
        throw ProductTableError("kind " + std::to_string(look.kind) + " is out of order");
      }
      look.name = entry.at("name").get<std::string>();
      const std::string colour = entry.at("colour").get<std::string>();
      if (colour.size() != 7 || colour[0] != '#') {
        throw ProductTableError("kind " + std::to_string(look.kind) + ": colour is #RRGGBB");
      }
      // "#ff8000" becomes "0xff8000"; a character that is not a hex digit leaves text unread and
      // is refused.
      look.colour = static_cast<uint32_t>(ParseMask("0x" + colour.substr(1), look.kind));
      for (const auto& mark : entry.value("marks", nlohmann::json::array())) {
        look.marks.push_back(ReadMark(mark, look.kind));
      }
      ProductDefinition definition;
      // The mask must be a JSON string; a bare number is a type error, reported as a bad product
      // entry.
      definition.rotationMask = ParseMask(entry.at("rotationMask").get<std::string>(), look.kind);
      // look is moved from here, so whatever needs look.kind has to come before this line.
      table.looks.push_back(std::move(look));
      table.definitions.push_back(definition);
    }
  } catch (const nlohmann::json::exception& error) {
    // Catches missing keys and wrong types. A ProductTableError thrown inside the loop is not a
    // JSON exception and passes through with its own message.
    throw ProductTableError(std::string("bad product entry: ") + error.what());
  }
  // The order check sees only entries that are present; the count finds a table that stops early
  // or runs on past the last kind.
  if (table.looks.size() != kKinds) {
    throw ProductTableError("the table needs kinds 0 to " + std::to_string(kKinds - 1));
  }
  return table;
}

ProductTable LoadProductTable(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ProductTableError(file.string() + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  try {
    return ReadProductTable(text.str());
  } catch (const ProductTableError& error) {
    throw ProductTableError(file.string() + ": " + error.what());
  }
}

fs::path ProductTableFile(const fs::path& resources_dir) {
  return resources_dir / "products" / "ProductTable.json";
}

// Copies the list, so the table may be changed or destroyed while a run still uses the result.
ProductDefinitions SharedDefinitions(const ProductTable& table) {
  return std::make_shared<const std::vector<ProductDefinition>>(table.definitions);
}

}  // namespace quillmar
