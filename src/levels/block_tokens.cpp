/*
 * Translates two-character tokens and textual definitions into block specs, and spec tags into
 * blocks. Find looks among the defined tokens first, then works out the built-in ones from their
 * characters. Define parses a line, uses Find to refuse a token that already has a meaning, and
 * hands any trailing words to ParseRotation. Machine kinds come from one table, which also answers
 * which of them a player may place. Walls and products have no row there: their tags are computed
 * from a kind number.
 */
#include "levels/block_tokens.h"

#include <array>
#include <charconv>
#include <sstream>
#include <vector>

namespace quillmar {
namespace {

using U = UnitVector3Int;

// Find matches a row by letter, Define by name. A letter must be unique, and must not be '#' or
// 'p', which Find handles before it reaches the table.
struct NamedKind {
  std::string_view name;
  char letter;  // first character of the built-in tokens
  int tag;
  bool player;  // a player may place it
};

constexpr std::array<NamedKind, 14> kMachineKinds = {{
    {"platform", 'F', PlatformBlock::TAG, true},
    {"conveyor", 'C', ConveyorBlock::TAG, true},
    {"welder", 'W', WelderBlock::TAG, true},
    {"sensor", 'S', SensorBlock::TAG, true},
    {"conduit", 'D', ConduitBlock::TAG, true},
    {"pusher", 'P', PusherBlock::TAG, true},
    {"blocker", 'B', BlockerBlock::TAG, true},
    {"eviscerator", 'E', EvisceratorBlock::TAG, true},
    {"rotator", 'R', RotatorBlock::TAG, true},
    {"input", 'I', InputConveyorBlock::TAG, false},
    {"output", 'O', OutputNumberBlock::TAG, false},
    {"miller", 'M', MillerBlock::TAG, false},
    {"arrow", 'A', ArrowBlock::TAG, false},
    {"arrowstop", 'X', ArrowStopBlock::TAG, false},
}};

// The second character of a machine token: where the block's forward points,
// seen from above with forward (+z) up the page. The four flat ones keep up.
std::optional<RotationInt> FacingRotation(char c) {
  switch (c) {
    case '^': return RotationInt::identity;
    case '>': return RotationInt(U::right, U::back);
    case 'v': return RotationInt(U::back, U::left);
    case '<': return RotationInt(U::left, U::forward);
    // The vertical facings keep right at +x, so up tips to back for 'u' and to forward for 'd'.
    case 'u': return RotationInt(U::up, U::right);
    case 'd': return RotationInt(U::down, U::right);
    default: return std::nullopt;
  }
}

// 0-9 then a-z: kinds 0 to 35.
std::optional<int> KindDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return std::nullopt;
}

// Searches only the six steps, so "zero" is refused like an unknown name.
std::optional<U> ParseDirection(std::string_view name) {
  for (U d : U::steps) {
    if (d.ToString() == name) return d;
  }
  return std::nullopt;
}

// Splits on whitespace; runs of it count as one break, and blank text gives no words.
std::vector<std::string> Words(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The whole text must be a number that fits an int: "12x", an empty text and an overflowing value
// all give nullopt.
std::optional<int> ParseInt(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

// The block is created from the tag alone; the cell and the rotation are then filled in.
Model::BlockPtr BlockSpec::MakeBlock(Int3 cell) const {
  Model::BlockPtr block = Model::DeserializeBlock(tag);
  block->position = cell;
  block->rotation = rotation;
  return block;
}

std::optional<BlockSpec> BlockTokens::Find(std::string_view token) const {
  if (token.size() != 2 || token == kEmpty) return std::nullopt;
  // A definition cannot hide a built-in token, because Define refuses any token that Find already
  // resolves.
  if (auto it = defined_.find(token); it != defined_.end()) return it->second;
  if (token == "++") return BlockSpec{~int{Wall::KIND_CENTER}};
  if (token == "[]") return BlockSpec{~int{Wall::KIND_PREVIEW_BOUNDS}};
  if (token[0] == '#') {
    // "##" is short for "#0": both give kind 0, tag -1. The complement makes wall tags negative,
    // so "#a" is kind 10 and tag -11.
    if (token[1] == '#') return BlockSpec{~0};
    if (auto kind = KindDigit(token[1])) return BlockSpec{~*kind};
    return std::nullopt;
  }
  if (token[0] == 'p') {
    // Product tags count down from 127: "pa" is kind 10, tag 117.
    if (auto kind = KindDigit(token[1])) return BlockSpec{127 - *kind};
    return std::nullopt;
  }
  for (const NamedKind& kind : kMachineKinds) {
    if (token[0] != kind.letter) continue;
    if (auto rotation = FacingRotation(token[1])) return BlockSpec{kind.tag, *rotation};
  }
  return std::nullopt;
}

// Returns nullopt on success and the error text on failure. For "Q> = conveyor forward=right
// right=back" the token is "Q>", the kind is conveyor, and the other two words go to
// ParseRotation.
std::optional<std::string> BlockTokens::Define(std::string_view definition) {
  // Splits at the first '=', so those in forward= and right= stay in the definition part. A token
  // can therefore not contain '='.
  const size_t equals = definition.find('=');
  if (equals == std::string_view::npos) return "expected \"token XY = KIND ...\"";
  const std::vector<std::string> left = Words(definition.substr(0, equals));
  if (left.size() != 1 || left[0].size() != 2) return "a token is two characters";
  const std::string& token = left[0];
  // Find returns nothing for kEmpty, so it needs its own test.
  if (token == kEmpty || Find(token)) return "token \"" + token + "\" is already defined";

  std::vector<std::string> words = Words(definition.substr(equals + 1));
  if (words.empty()) return "token \"" + token + "\" names no block kind";
  BlockSpec spec;
  size_t next = 1;
  if (words[0] == "wall" || words[0] == "product") {
    std::optional<int> kind = words.size() > 1 ? ParseInt(words[1]) : std::nullopt;
    // Wider than the 0 to 35 that a single token character can reach; the tags run from -1 to -128
    // for walls and from 127 to 0 for products.
    if (!kind || *kind < 0 || *kind > 127) return words[0] + " needs a kind from 0 to 127";
    spec.tag = words[0] == "wall" ? ~*kind : 127 - *kind;
    next = 2;
  } else {
    bool found = false;
    for (const NamedKind& kind : kMachineKinds) {
      if (kind.name == words[0]) {
        spec.tag = kind.tag;
        found = true;
      }
    }
    if (!found) return "unknown block kind \"" + words[0] + "\"";
  }
  std::string rest;
  for (size_t i = next; i < words.size(); ++i) rest += words[i] + " ";
  // With no words left, the spec keeps the rotation it was created with.
  if (!rest.empty()) {
    std::string error;
    std::optional<RotationInt> rotation = ParseRotation(rest, error);
    if (!rotation) return error;
    spec.rotation = *rotation;
  }
  // Stored only after every check has passed, so a failed definition leaves the known tokens as
  // they were.
  defined_[token] = spec;
  return std::nullopt;
}

// The error text must be empty on entry, since the loop takes any text in it as a failure. Words
// may come in any order, and a repeated key overrides the earlier one.
std::optional<RotationInt> ParseRotation(std::string_view text, std::string& error) {
  std::optional<U> forward, right;
  std::optional<int> code;
  for (const std::string& word : Words(text)) {
    const size_t equals = word.find('=');
    const std::string key = word.substr(0, equals);
    // A word without '=' gets an empty value, so a bare "forward" is reported as an unknown
    // direction.
    const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
    if (key == "forward") {
      forward = ParseDirection(value);
      if (!forward) error = "unknown direction \"" + value + "\"";
    } else if (key == "right") {
      right = ParseDirection(value);
      if (!right) error = "unknown direction \"" + value + "\"";
    } else if (key == "rotation") {
      code = ParseInt(value);
      if (!code) error = "rotation needs a code";
    } else {
      error = "expected forward=DIR right=DIR or rotation=CODE, not \"" + word + "\"";
    }
    if (!error.empty()) return std::nullopt;
  }
  if (code) {
    if (forward || right) {
      error = "give either rotation=CODE or forward= and right=";
      return std::nullopt;
    }
    // Checked here to report a message, because FromByte would throw.
    if (!RotationInt::ByteValid(*code)) {
      error = "rotation code " + std::to_string(*code) + " is not a rotation of the cube";
      return std::nullopt;
    }
    return RotationInt::FromByte(*code);
  }
  if (!forward || !right) {
    error = "a rotation needs both forward= and right=";
    return std::nullopt;
  }
  const RotationInt rotation(*forward, *right);
  // Parallel directions give a code that is not valid: forward=right right=left is 2 * 8 + 3 = 19.
  if (!RotationInt::ByteValid(rotation.ToByte())) {
    error = "forward and right must be perpendicular";
    return std::nullopt;
  }
  return rotation;
}

// Gives nullopt both for an unknown name and for a machine that players may not place, such as
// "input".
std::optional<int> PlayerBlockTag(std::string_view name) {
  for (const NamedKind& kind : kMachineKinds) {
    if (kind.player && kind.name == name) return kind.tag;
  }
  return std::nullopt;
}

// The same rule by tag; a tag without a row in the table gives false.
bool IsPlayerBlockTag(int tag) {
  for (const NamedKind& kind : kMachineKinds) {
    if (kind.player && kind.tag == tag) return true;
  }
  return false;
}

}  // namespace quillmar
