/*
 * Turns level sources into the JSON texts of a campaign and writes them to disk. One BuildCampaign
 * overload reads and parses a directory, then hands the sources to the other, which checks them
 * against each other, orders them and serializes their models. WriteCampaign passes the result
 * through PrettyText, where a record becomes a JSON tree that WriteValue and WriteBlocks lay out
 * recursively. Errors travel as exceptions.
 */
#include "levels/campaign_build.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace quillmar {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw LevelSourceError(path.string() + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing comes before the check because buffered bytes may reach the disk only then, so a full
  // disk shows up here. A failed open leaves the stream failed too and is reported by the same
  // check.
  out.close();
  if (!out) throw std::runtime_error(path.string() + ": cannot be written");
}

void WriteValue(const ordered_json& value, const std::string& key, int depth, std::string& out);

// The separator after a block's fourth integer carries the line break, and the next integer adds
// the indent. Six integers give a line of four ending in a comma, then a line of two.
void WriteBlocks(const ordered_json& blocks, int depth, std::string& out) {
  if (blocks.empty()) {
    out += "[]";
    return;
  }
  const std::string indent(static_cast<size_t>(depth + 1) * 2, ' ');
  out += "[\n";
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i % 4 == 0) out += indent;
    out += blocks[i].dump();
    if (i + 1 < blocks.size()) out += i % 4 == 3 ? ",\n" : ", ";
  }
  out += "\n" + std::string(static_cast<size_t>(depth) * 2, ' ') + "]";
}

// Children are indented by (depth + 1) * 2 spaces and the closing bracket by depth * 2. The key
// serves only to pick out block lists, so array elements get an empty one. Empty objects and
// arrays fall through to the last branch and stay on one line.
void WriteValue(const ordered_json& value, const std::string& key, int depth, std::string& out) {
  const std::string indent(static_cast<size_t>(depth + 1) * 2, ' ');
  if (key == "blocks" && value.is_array()) {
    WriteBlocks(value, depth, out);
  } else if (value.is_object() && !value.empty()) {
    out += "{\n";
    size_t i = 0;
    for (const auto& [child_key, child] : value.items()) {
      out += indent + ordered_json(child_key).dump() + ": ";
      WriteValue(child, child_key, depth + 1, out);
      out += ++i < value.size() ? ",\n" : "\n";
    }
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + "}";
  } else if (value.is_array() && !value.empty()) {
    out += "[\n";
    for (size_t i = 0; i < value.size(); ++i) {
      out += indent;
      WriteValue(value[i], "", depth + 1, out);
      out += i + 1 < value.size() ? ",\n" : "\n";
    }
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + "]";
  } else {
    out += value.dump(-1, ' ', false, ordered_json::error_handler_t::strict);
  }
}

template <class Record>
std::string PrettyText(const Record& record) {
  ordered_json json;
  to_json(json, record);
  std::string out;
  WriteValue(json, "", 0, out);
  out += "\n";
  return out;
}

}  // namespace

BuiltCampaign BuildCampaign(const fs::path& src_dir) {
  std::vector<fs::path> files;
  std::error_code error;
  // If the directory cannot be opened, the iterator starts at its end and the loop runs zero
  // times; the check after it turns that into an error instead of an empty campaign.
  for (const auto& entry : fs::directory_iterator(src_dir, error)) {
    if (entry.path().extension() == ".level") files.push_back(entry.path());
  }
  if (error) throw LevelSourceError(src_dir.string() + ": " + error.message());
  // Directory order is unspecified; sorting makes the result repeatable, including which level an
  // error names.
  std::sort(files.begin(), files.end());
  std::vector<LevelSource> sources;
  for (const fs::path& file : files) {
    sources.push_back(ParseLevelSource(ReadFile(file), file.filename().string()));
  }
  return BuildCampaign(sources);
}

BuiltCampaign BuildCampaign(const std::vector<LevelSource>& sources) {
  std::vector<const LevelSource*> ordered;
  std::set<std::string> codenames;
  std::map<std::string, float> category_order;
  std::set<std::pair<std::string, float>> places;
  for (const LevelSource& source : sources) {
    const LevelFile& level = source.level;
    if (!codenames.insert(level.codename).second) {
      throw LevelSourceError("two levels are called " + level.codename);
    }
    // The first level of a category fixes its cat_sort; emplace leaves that entry alone for later
    // levels, which must match it exactly.
    auto [order, added] = category_order.emplace(level.category, level.cat_sort);
    if (!added && order->second != level.cat_sort) {
      throw LevelSourceError(level.codename + ": the levels of \"" + level.category +
                             "\" give different cat_sort values");
    }
    if (!places.emplace(level.category, level.title_sort).second) {
      throw LevelSourceError(level.codename + ": another level of \"" + level.category +
                             "\" has the same title_sort");
    }
    ordered.push_back(&source);
  }
  // Levels can tie on both keys only when their categories differ, since a shared place was
  // refused above; the stable sort then keeps them in source order.
  std::stable_sort(ordered.begin(), ordered.end(), [](const LevelSource* a, const LevelSource* b) {
    if (a->level.cat_sort != b->level.cat_sort) return a->level.cat_sort < b->level.cat_sort;
    return a->level.title_sort < b->level.title_sort;
  });

  BuiltCampaign campaign;
  campaign.store.version = LevelFile::VERSION;
  campaign.store.latest_revision = 0;
  for (const LevelSource* source : ordered) {
    auto level = std::make_shared<LevelFile>(source->level);
    level->version = LevelFile::VERSION;
    source->model.Serialize(*level, false);
    // The level's own input period, which Serialize copied from the model.
    level->min_input_steps = source->level.min_input_steps;
    campaign.store.levels.push_back(level);
    for (const SolutionSource& solution : source->solutions) {
      BuiltSolution built;
      built.codename = level->codename;
      built.slot = solution.slot;
      solution.model.Serialize(built.file, false);
      // Set after Serialize, as for the level above, so that the source's own period is the one
      // that stays.
      built.file.min_input_steps = solution.min_input_steps;
      built.file.solved_cycles = solution.cycles;
      campaign.solutions.push_back(std::move(built));
    }
  }
  return campaign;
}

std::string SolutionFileName(const BuiltSolution& solution) {
  return solution.codename + ".s" + std::to_string(solution.slot) + ".jsl";
}

std::string StoreText(const LevelStore& store) { return PrettyText(store); }
std::string SolutionText(const SolutionFile& solution) { return PrettyText(solution); }

void WriteCampaign(const BuiltCampaign& campaign, const fs::path& store_file,
                   const fs::path& solutions_dir) {
  WriteFile(store_file, StoreText(campaign.store));
  if (solutions_dir.empty()) return;
  // The old files go before any new one is written: the cleanup picks by extension alone and would
  // remove fresh files as well.
  fs::create_directories(solutions_dir);
  // Files of levels that are gone or renamed must not linger.
  for (const auto& entry : fs::directory_iterator(solutions_dir)) {
    const fs::path extension = entry.path().extension();
    if (extension == ".jsl" || extension == ".jlv") fs::remove(entry.path());
  }
  // Each level also as a level file of its own, for quillmar verify.
  for (const auto& level : campaign.store.levels) {
    WriteFile(solutions_dir / (level->codename + ".jlv"), PrettyText(*level));
  }
  for (const BuiltSolution& solution : campaign.solutions) {
    WriteFile(solutions_dir / SolutionFileName(solution), SolutionText(solution.file));
  }
}

}  // namespace quillmar
