#pragma once

// What the first-session tests share: the events of a session as the steps
// an expected list names, and the blocks of a saved solution.

#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillmar::e2e {

// An event as the expected list names it: its name and what tells it
// apart.
inline std::string Describe(const nlohmann::json& event) {
  const std::string name = event["event"];
  const auto field = [&](const char* key) { return " " + event[key].dump(); };
  if (name == "scene_loaded" || name == "category_shown" || name == "command") return name + field("name");
  if (name == "level_picked" || name == "level_opened") return name + field("codename") + field("slot");
  if (name == "tutorial_text") return name + field("number");
  if (name == "tool_selected") return name + field("tool");
  if (name == "block_placed" || name == "block_removed") return name + field("cell");
  if (name == "block_moved") return name + field("from") + field("to");
  if (name == "panel_clicked") return name + field("panel") + field("control");
  if (name == "run_paused" || name == "run_started") return name + field("cycle");
  if (name == "run_resumed") return name + field("speed") + field("cycle");
  if (name == "run_rewound") return name + field("from") + field("cycle");
  if (name == "level_solved") return name + field("cycles") + field("blocks");
  if (name == "score_reported") return name + field("ok");
  if (name == "saved") return name + field("blocks");
  return name;
}

// The events as the expected lists have them: each tutorial text the first
// time it shows (every edit makes a new World that shows its text again),
// without the texts' removals and the tool box's menu opening and closing.
// The store update arrives from the server in its own time, before or
// after the picker opens (which then shows its category again): it is
// checked on its own.
inline std::vector<std::string> Steps(const std::vector<nlohmann::json>& events) {
  std::vector<std::string> steps;
  std::set<int> texts;
  for (const nlohmann::json& event : events) {
    const std::string name = event["event"];
    if (name == "tutorial_text_removed" || name == "tool_box_opened" || name == "tool_box_closed" ||
        name == "store_updated") {
      continue;
    }
    if (name == "tutorial_text" && !texts.insert(event["number"].get<int>()).second) continue;
    const std::string step = Describe(event);
    if (name == "category_shown" && !steps.empty() && steps.back() == step) continue;
    steps.push_back(step);
  }
  return steps;
}

inline nlohmann::json ReadJson(const std::filesystem::path& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
}

// A solution's blocks, four numbers each, in any order.
inline std::multiset<std::array<int, 4>> Blocks(const nlohmann::json& solution) {
  std::multiset<std::array<int, 4>> blocks;
  const std::vector<int> numbers = solution["blocks"].get<std::vector<int>>();
  for (size_t i = 0; i + 3 < numbers.size(); i += 4) {
    blocks.insert({numbers[i], numbers[i + 1], numbers[i + 2], numbers[i + 3]});
  }
  return blocks;
}

// "First belts" solved: a belt at (0, 0, -1) and one at (0, 0, 2), turned
// as the solution needs them.
inline const std::multiset<std::array<int, 4>> kFirstBeltsSolution = {{114, 0, 0, -1}, {87, 0, 0, 2}};

}  // namespace quillmar::e2e
