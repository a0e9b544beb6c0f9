/*
 * Turns a simulation geometry into one line of JSON by appending to a string, without building a
 * document first. JsonText supplies the chained appenders, the Write helpers cover products and
 * settings, and TraceLine calls them in a fixed order of keys. Groups appear as indices into
 * ordered_groups, and the electricity and rotation cells are sorted, so neither pointers nor the
 * containers' iteration order show in those parts. TraceErrorLine serves a cycle that has no
 * geometry and leaves the quoting to the JSON library.
 */
#include "quillmar/trace_line.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <nlohmann/json.hpp>

#include "sim/block_cast.h"

namespace quillmar::cli {
namespace {

// Appends JSON text; values inside arrays are separated by commas only.
class JsonText {
 public:
  std::string text;

  // Appends without quoting or escaping, so the argument must already be valid JSON text.
  JsonText& Raw(const std::string& s) {
    text += s;
    return *this;
  }
  JsonText& Int(int64_t v) {
    text += std::to_string(v);
    return *this;
  }
  // At most four decimals, trailing zeros dropped; never "-0".
  JsonText& Float(float v) {
    // The largest float has 39 digits before the point; with a sign, the point, four decimals and
    // the terminator that makes 46 characters, so nothing is cut off.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.4f", static_cast<double>(v));
    std::string s = buffer;
    // For a finite value "%.4f" prints a point, which stops the trimming before it reaches the
    // whole part: "2.5000" becomes "2.5", and "10.0000" becomes "10." and then "10".
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    // A tiny negative such as -0.00001 prints as "-0.0000" and arrives here as "-0".
    if (s == "-0") s = "0";
    text += s;
    return *this;
  }
  JsonText& Cell(Int3 c) { return Raw("[").Int(c.x).Raw(",").Int(c.y).Raw(",").Int(c.z).Raw("]"); }
  JsonText& Point(Vec3 p) {
    return Raw("[").Float(p.x).Raw(",").Float(p.y).Raw(",").Float(p.z).Raw("]");
  }
  // With first set it also opens the object, which the caller closes with Raw("}").
  JsonText& Key(const char* key, bool first = false) {
    text += first ? "{\"" : ", \"";
    text += key;
    text += "\": ";
    return *this;
  }
  // [item, item, ...] with each item written by write(element).
  template <class Range, class Write>
  JsonText& List(const Range& range, Write write) {
    // List writes only the brackets and commas. The callback must append its element to this same
    // JsonText, which the callers do through a captured reference; an empty range gives "[]".
    text += "[";
    bool first = true;
    for (const auto& element : range) {
      if (!first) text += ",";
      first = false;
      write(element);
    }
    text += "]";
    return *this;
  }
};

// Compares x, then y, then z, so (1,9,9) comes before (2,0,0). Different cells never tie, which
// leaves a set of cells just one sorted order.
bool CellLess(Int3 a, Int3 b) {
  if (a.x != b.x) return a.x < b.x;
  if (a.y != b.y) return a.y < b.y;
  return a.z < b.z;
}

// A product is written as [tag, x, y, z, rotation byte].
void WriteProducts(JsonText& json, const std::vector<ProductBlock*>& products) {
  json.List(products, [&](const ProductBlock* p) {
    json.Raw("[").Int(p->Tag()).Raw(",").Int(p->position.x).Raw(",").Int(p->position.y);
    json.Raw(",").Int(p->position.z).Raw(",").Int(p->rotation.ToByte()).Raw("]");
  });
}

// An input is written as [step, denominator, products], an output as [index, products], and the
// bounds as the pair of minimum and maximum cell.
void WriteSettings(JsonText& json, const FixedGeometrySettings& settings) {
  json.Key("settings").Raw("{\"inputs\": ");
  json.List(settings.inputs, [&](const FixedGeometrySettings::Input& input) {
    json.Raw("[").Int(input.step).Raw(",").Int(input.denominator).Raw(",");
    WriteProducts(json, input.input_product);
    json.Raw("]");
  });
  json.Raw(", \"outputs\": ");
  json.List(settings.outputs, [&](const FixedGeometrySettings::Output& output) {
    json.Raw("[").Int(output.output_index).Raw(",");
    WriteProducts(json, output.output_product);
    json.Raw("]");
  });
  json.Raw(", \"bounds\": [").Cell(settings.model_bounds_min).Raw(",");
  // Closes the bounds array and then the settings object opened at the top of the function.
  json.Cell(settings.model_bounds_max).Raw("]}");
}

}  // namespace

std::string TraceLine(int64_t cycle, const Geometry& g) {
  absl::flat_hash_map<const Group*, int> group_index;
  group_index.reserve(g.ordered_groups.size());
  for (size_t i = 0; i < g.ordered_groups.size(); ++i) {
    group_index.emplace(g.ordered_groups[i], static_cast<int>(i));
  }
  // Gives -1 for a group that is not in ordered_groups; the block rows below use the same -1 for a
  // block without a group.
  const auto index_of = [&](const Group* group) {
    const auto it = group_index.find(group);
    return it == group_index.end() ? -1 : it->second;
  };

  JsonText json;
  json.Key("cycle", true).Int(cycle);
  json.Key("blocks").List(g.blocks, [&](const Block* b) {
    json.Raw("[").Int(b->Tag()).Raw(",").Int(b->position.x).Raw(",").Int(b->position.y);
    json.Raw(",").Int(b->position.z).Raw(",").Int(b->rotation.ToByte()).Raw(",");
    json.Int(b->group != nullptr ? index_of(b->group) : -1).Raw("]");
  });
  // A group's place in this list is the index that the block and group_rotations rows refer to, so
  // its order must stay that of ordered_groups.
  json.Key("groups").List(g.ordered_groups,
                          [&](const Group* group) { json.Int(group->movement.ToByte()); });

  // The geometry is const, so the cells are copied out to be sorted.
  std::vector<Int3> powered(g.electricity.begin(), g.electricity.end());
  std::sort(powered.begin(), powered.end(), CellLess);
  json.Key("electricity").List(powered, [&](Int3 c) { json.Cell(c); });

  std::vector<std::pair<Int3, int>> rotations(g.rotations.begin(), g.rotations.end());
  std::sort(rotations.begin(), rotations.end(),
            [](const auto& a, const auto& b) { return CellLess(a.first, b.first); });
  json.Key("rotations").List(rotations, [&](const std::pair<Int3, int>& r) {
    json.Raw("[").Int(r.first.x).Raw(",").Int(r.first.y).Raw(",").Int(r.first.z).Raw(",");
    json.Int(r.second).Raw("]");
  });
  // A row is [group index, centre x, y, z, rotation byte].
  json.Key("group_rotations").List(g.group_rotations, [&](const auto& entry) {
    const GroupRotationInfo& info = *entry.second;
    json.Raw("[").Int(index_of(entry.first)).Raw(",").Int(info.center.x).Raw(",");
    json.Int(info.center.y).Raw(",").Int(info.center.z).Raw(",").Int(info.rotation.ToByte());
    json.Raw("]");
  });
  json.Key("welds").List(g.welding_surfaces, [&](const Surface3Int& s) {
    json.Raw("[").Int(s.position.x).Raw(",").Int(s.position.y).Raw(",").Int(s.position.z);
    json.Raw(",").Int(s.direction.ToByte()).Raw("]");
  });
  json.Key("weld_mesh").List(g.weld_mesh.l_vertices, [&](Vec3 v) { json.Point(v); });
  json.Key("electricity_mesh").List(g.electricity_mesh.l_vertices, [&](Vec3 v) { json.Point(v); });
  json.Key("eviscerated").List(g.eviscerated_blocks, [&](const Block* b) {
    json.Raw("[").Int(b->Tag()).Raw(",").Int(b->position.x).Raw(",").Int(b->position.y);
    json.Raw(",").Int(b->position.z).Raw("]");
  });
  json.Key("inputs");
  if (g.current_input_counters) {
    json.List(*g.current_input_counters, [&](int64_t c) { json.Int(c); });
  } else {
    // null tells a geometry without input counters from one whose list of counters is empty, which
    // gives "[]".
    json.Raw("null");
  }
  json.Key("outputs").List(*g.current_output_tags, [&](int32_t t) { json.Int(t); });
  json.Key("sounds").List(g.sound_effects, [&](const SoundEffect& s) {
    // The sound goes out as the number of its enumerator, so renumbering that enum changes the
    // trace.
    json.Raw("[").Int(static_cast<int>(s.sound_name)).Raw(",").Float(s.position.x).Raw(",");
    json.Float(s.position.y).Raw(",").Float(s.position.z).Raw("]");
  });
  json.Key("invalid").Raw(g.is_invalid ? "true" : "false");
  json.Key("complete").Raw(g.ValidCompleteSolution() ? "true" : "false");

  // These keys must be added before the closing brace below, as they belong to the same object as
  // the rest of the line.
  if (cycle == 0) {
    WriteSettings(json, *g.settings);
    std::vector<const OutputNumberBlock*> numbers;
    for (const Block* b : g.blocks) {
      // AsBlock gives null for a block of another kind, so only the output numbers are collected,
      // in the order of g.blocks.
      if (const auto* nb = AsBlock<OutputNumberBlock>(b)) numbers.push_back(nb);
    }
    json.Key("output_numbers").List(numbers, [&](const OutputNumberBlock* nb) {
      json.Raw("[").Int(nb->position.x).Raw(",").Int(nb->position.y).Raw(",");
      json.Int(nb->position.z).Raw(",").Int(nb->output_index).Raw("]");
    });
  }
  json.Raw("}");
  return json.text;
}

std::string TraceErrorLine(int64_t cycle, const std::string& message) {
  // Indent -1 and the escaping of newlines keep the message on one line. The replace handler puts
  // U+FFFD in place of invalid UTF-8, where the default handler would throw.
  const std::string quoted =
      nlohmann::json(message).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "{\"cycle\": " + std::to_string(cycle) + ", \"error\": " + quoted + "}";
}

}  // namespace quillmar::cli
