/*
 * Turns the text of a level and its reference solutions into a checked LevelSource, and throws
 * LevelSourceError at the first problem. The constructor of SourceParser splits the text into
 * lines, and Parse walks them once, passing layers, solution headings, token definitions and keys
 * to their own methods. While solution_ has a value, keys and blocks go to that solution,
 * otherwise to the level. The next heading or the end of the text closes a solution and checks it.
 * The level's keys and layers must come before the first solution, because solutions are checked
 * against them.
 */
#include "levels/level_source.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <set>
#include <sstream>

#include "levels/block_tokens.h"
#include "levels/level.h"

namespace quillmar {
namespace {

std::string Trim(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

// The whole text must be the number: "12x", " 12", "+12", an empty text and values that do not fit
// T all give no result.
template <class T>
std::optional<T> ParseNumber(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool IsCodename(std::string_view name) {
  if (name.size() != 13 || !std::isupper(static_cast<unsigned char>(name[0])) || name[1] != '-') {
    return false;
  }
  for (char c : name.substr(2)) {
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

struct NamedHidden {
  std::string_view name;
  int bit;
};
constexpr NamedHidden kHiddenNames[] = {
    {"platform", Level::Platform}, {"conveyor", Level::Conveyor},
    {"welder", Level::Welder},     {"sensor", Level::Sensor},
    {"conduit", Level::Conduit},   {"pusher", Level::Pusher},
    {"blocker", Level::Blocker},   {"eviscerator", Level::Eviscerator},
    {"rotator", Level::Rotator},
};

class SourceParser {
 public:
  SourceParser(std::string_view text, std::string file_name) : file_(std::move(file_name)) {
    // Trailing blanks are cut, so a line of blanks becomes empty and ends a layer. Leading blanks
    // stay, because the position within a row decides the column.
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
      while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
      lines_.push_back(std::move(line));
    }
  }

  LevelSource Parse() {
    for (size_t i = 0; i < lines_.size(); ++i) {
      const std::string& line = lines_[i];
      // A leading ";" marks a comment between items. Inside a layer it does not, since ReadLayer
      // takes those lines as rows of tokens.
      if (line.empty() || line[0] == ';') continue;
      line_ = i + 1;
      if (line.rfind("layer ", 0) == 0) {
        ReadLayer(i);
      } else if (line.rfind("solution ", 0) == 0) {
        StartSolution(Trim(line.substr(9)));
      } else if (line.rfind("token ", 0) == 0) {
        if (auto error = tokens_.Define(line.substr(6))) Fail(*error);
      } else {
        // The first colon splits the line, so a title may contain further colons.
        const size_t colon = line.find(':');
        if (colon == std::string::npos) Fail("expected \"key: value\", a layer or a solution");
        SetKey(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
      }
    }
    // Errors found at the end name the last line, except those of FinishSolution, which name the
    // solution's heading. CheckLevel has work left here when the source has no solutions.
    line_ = lines_.size();
    FinishSolution();
    CheckLevel();
    // The model runs at the level's own input period, as the game loads it.
    source_.model.ChangeMinInputSteps(source_.level.min_input_steps, false);
    for (SolutionSource& solution : source_.solutions) {
      solution.model.ChangeMinInputSteps(solution.min_input_steps, false);
    }
    return std::move(source_);
  }

 private:
  [[noreturn]] void Fail(const std::string& message) const {
    throw LevelSourceError(file_ + ":" + std::to_string(line_) + ": " + message);
  }

  template <class T>
  T Number(const std::string& key, const std::string& value) const {
    auto number = ParseNumber<T>(value);
    if (!number) Fail(key + " needs a number, not \"" + value + "\"");
    return *number;
  }

  void SetKey(const std::string& key, const std::string& value) {
    if (!seen_keys_.insert(key).second) Fail("\"" + key + "\" is given twice");
    if (key == "origin") {
      std::istringstream in(value);
      std::string x, z, extra;
      in >> x >> z >> extra;
      if (z.empty() || !extra.empty()) Fail("origin needs two numbers: x and z");
      // Applies to layers read after this line, and carries over into later solutions until one
      // gives its own origin.
      origin_x_ = Number<int>(key, x);
      origin_z_ = Number<int>(key, z);
      return;
    }
    if (solution_) {
      SetSolutionKey(key, value);
    } else {
      SetLevelKey(key, value);
    }
  }

  void SetLevelKey(const std::string& key, const std::string& value) {
    LevelFile& level = source_.level;
    if (key == "codename") {
      if (!IsCodename(value)) Fail("a codename is a capital, \"-\" and 11 capitals");
      level.codename = value;
    } else if (key == "title") {
      level.title = value;
    } else if (key == "author") {
      level.author = value;
    } else if (key == "category") {
      level.category = value;
    } else if (key == "cat_sort") {
      level.cat_sort = Number<float>(key, value);
    } else if (key == "title_sort") {
      level.title_sort = Number<float>(key, value);
    } else if (key == "min_input_steps") {
      level.min_input_steps = Number<int>(key, value);
      if (level.min_input_steps < 1) Fail("min_input_steps must be 1 or more");
    } else if (key == "background") {
      bool known = false;
      for (const std::string& sky : SkyNames()) known = known || sky == value;
      if (!known) Fail("unknown sky \"" + value + "\"");
      level.background = value;
    } else if (key == "hidden_blocks") {
      std::string error;
      level.hidden_blocks = ParseHiddenBlocks(value, error);
      if (!error.empty()) Fail(error);
    } else if (key == "oversize") {
      // The value is not looked at: the key's presence lifts the limit for the level and its
      // solutions. It is a level key, so it cannot appear inside a solution.
      oversize_ = true;
    } else {
      Fail("unknown level key \"" + key + "\"");
    }
  }

  void SetSolutionKey(const std::string& key, const std::string& value) {
    if (key == "cycles") {
      solution_->cycles = Number<int>(key, value);
    } else if (key == "blocks") {
      solution_->blocks = Number<int>(key, value);
    } else if (key == "min_input_steps") {
      solution_->min_input_steps = Number<int>(key, value);
    } else {
      Fail("unknown solution key \"" + key + "\"");
    }
  }

  void StartSolution(const std::string& slot_text) {
    FinishSolution();
    // The level is complete once the first solution starts. CheckLevel must run before seen_keys_
    // is cleared below, since it looks up the level's keys there.
    if (source_.solutions.empty() && !solution_) CheckLevel();
    const auto slot = ParseNumber<int>(slot_text);
    if (!slot || *slot < 1 || *slot > Level::kSolutionSlots) Fail("solution slots are 1 to 3");
    for (const SolutionSource& earlier : source_.solutions) {
      if (earlier.slot == *slot) Fail("solution " + slot_text + " is given twice");
    }
    solution_.emplace();
    solution_->slot = *slot;
    solution_line_ = line_;
    seen_keys_.clear();
    seen_layers_.clear();
  }

  void FinishSolution() {
    if (!solution_) return;
    const size_t line = line_;
    // Errors about the whole solution point at its heading; the current line is put back
    // afterwards.
    line_ = solution_line_;
    if (solution_->cycles < 1) Fail("a solution records its cycles (\"cycles: N\")");
    // Level blocks repeated in the drawing are not counted, because Place does not add them: 12
    // block tokens of which 2 repeat the level need "blocks: 10".
    const int placed = static_cast<int>(solution_->model.blocks().size());
    if (solution_->blocks != placed) {
      Fail("the solution places " + std::to_string(placed) + " blocks but records " +
           std::to_string(solution_->blocks));
    }
    CheckSize(source_.model, &solution_->model);
    line_ = line;
    source_.solutions.push_back(std::move(*solution_));
    solution_.reset();
  }

  // The rows of one layer: "layer Y" and then the lines up to the next blank
  // one. The last row is at the origin's z; rows above it are further forward.
  void ReadLayer(size_t& i) {
    const auto y = ParseNumber<int>(Trim(lines_[i].substr(6)));
    if (!y) Fail("a layer needs its height: \"layer Y\"");
    if (!seen_layers_.insert(*y).second) Fail("layer " + std::to_string(*y) + " is given twice");
    const size_t first = i + 1;
    size_t end = first;
    while (end < lines_.size() && !lines_[end].empty()) ++end;
    for (size_t row = first; row < end; ++row) {
      line_ = row + 1;
      // With origin_z_ at 5 and three rows, z from top to bottom is 5 + 2, 5 + 1 and 5 + 0.
      const int z = origin_z_ + static_cast<int>(end - 1 - row);
      ReadRow(lines_[row], *y, z);
    }
    // Leaves i on the blank line, which the loop in Parse then steps past; otherwise the rows
    // would be read again as keys.
    i = end;
  }

  void ReadRow(const std::string& row, int y, int z) {
    for (size_t column = 0; column * 3 < row.size(); ++column) {
      const size_t at = column * 3;
      // Column 4 starts at offset 12. The last token may end the row without a space, but a lone
      // character, or anything but a space after two, fails.
      if (at + 2 > row.size() || (at + 2 < row.size() && row[at + 2] != ' ')) {
        Fail("tokens are two characters with one space between them (column " +
             std::to_string(at + 1) + ")");
      }
      const std::string token = row.substr(at, 2);
      if (!tokens_.IsKnown(token)) Fail("unknown token \"" + token + "\"");
      // A known token without a spec takes up a column and places nothing.
      if (auto spec = tokens_.Find(token)) {
        Place(*spec, Int3{origin_x_ + static_cast<int>(column), y, z}, token);
      }
    }
  }

  void Place(const BlockSpec& spec, Int3 cell, const std::string& token) {
    if (!solution_) {
      source_.model.AddBlock(spec.MakeBlock(cell));
      return;
    }
    if (const BaseBlock* level_block = source_.model.BlockAt(cell)) {
      // Tested before the player-block rule, so that a solution can repeat level blocks that a
      // player could not place.
      if (level_block->Tag() == spec.tag && level_block->rotation == spec.rotation) return;
      Fail("\"" + token + "\" at " + cell.ToString() + " covers a different block of the level");
    }
    if (!IsPlayerBlockTag(spec.tag)) {
      Fail("\"" + token + "\" at " + cell.ToString() + " is not a block a player can place");
    }
    // With hidden_blocks at 6, bits 1 and 2 are set, so blocks with tag 1 or 2 are refused.
    if ((source_.level.hidden_blocks >> spec.tag) & 1) {
      Fail("\"" + token + "\" at " + cell.ToString() + " is a block this level hides");
    }
    solution_->model.AddBlock(spec.MakeBlock(cell));
  }

  void CheckLevel() {
    // Parse calls this again at the end, when seen_keys_ may hold a solution's keys. Without this
    // guard the level would then seem to lack its own.
    if (level_checked_) return;
    level_checked_ = true;
    for (const char* key : {"codename", "title", "author", "category", "cat_sort", "title_sort",
                            "min_input_steps", "background"}) {
      if (!seen_keys_.contains(key)) Fail(std::string("the level needs \"") + key + ":\"");
    }
    Int3 centre;
    if (!source_.model.LocateCenter(centre)) Fail("the level has no centre marker (\"++\")");
    CheckSize(source_.model, nullptr);
  }

  // The level, with a solution's blocks when given, fits the preview box.
  void CheckSize(const Model& level, const Model* solution) const {
    Int3 min, max;
    level.GetBounds(min, max);
    if (solution != nullptr && !solution->blocks().empty()) {
      Int3 solution_min, solution_max;
      solution->GetBounds(solution_min, solution_max);
      // The two boxes are joined, so a solution built away from the level also counts the gap
      // between them.
      min = {std::min(min.x, solution_min.x), std::min(min.y, solution_min.y),
             std::min(min.z, solution_min.z)};
      max = {std::max(max.x, solution_max.x), std::max(max.y, solution_max.y),
             std::max(max.z, solution_max.z)};
    }
    // Both ends are cells in use, hence the added 1: x from 0 to 22 spans 23 cells and just fits,
    // while 0 to 23 needs oversize.
    const Int3 size = max - min + Int3{1, 1, 1};
    if (!oversize_ && (size.x > kPreviewLimits.x || size.y > kPreviewLimits.y ||
                       size.z > kPreviewLimits.z)) {
      Fail("the factory spans " + size.ToString() + " cells, more than a preview shows; " +
           "say why with \"oversize:\"");
    }
  }

  std::string file_;
  std::vector<std::string> lines_;
  size_t line_ = 0;
  BlockTokens tokens_;
  LevelSource source_;
  std::optional<SolutionSource> solution_;
  size_t solution_line_ = 0;
  std::set<std::string> seen_keys_;
  std::set<int> seen_layers_;
  int origin_x_ = 0;
  int origin_z_ = 0;
  bool oversize_ = false;
  bool level_checked_ = false;
};

}  // namespace

const std::vector<std::string>& SkyNames() {
  static const std::vector<std::string> names = {"Red", "Blue", "Green", "Dusk", "Night"};
  return names;
}

LevelSource ParseLevelSource(std::string_view text, const std::string& file_name) {
  // A parser serves one text, because Parse moves its result out.
  return SourceParser(text, file_name).Parse();
}

int ParseHiddenBlocks(std::string_view text, std::string& error) {
  // A number is taken as the bits themselves, without comparing it with kHiddenNames.
  if (auto number = ParseNumber<int>(Trim(text))) return *number;
  std::string words{text};
  for (char& c : words) {
    if (c == ',') c = ' ';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  std::istringstream in(words);
  int bits = 0;
  for (std::string word; in >> word;) {
    if (word == "none") continue;
    bool known = false;
    for (const NamedHidden& hidden : kHiddenNames) {
      if (hidden.name == word) {
        // "Conveyor, welder" gives 2 | 4 = 6; an empty text or "none" leaves 0.
        bits |= hidden.bit;
        known = true;
      }
    }
    if (!known) {
      // The text is written just on failure, so the caller must pass error in empty. The result 0
      // alone does not tell a failure from "none".
      error = "unknown tool \"" + word + "\" in hidden_blocks";
      return 0;
    }
  }
  return bits;
}

}  // namespace quillmar
