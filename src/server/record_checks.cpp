/*
 * Checks uploads and score reports field by field and words the reason for the first fault found;
 * an empty string means the value passed. Whole-level checks are built from the smaller ones, and
 * cheap tests of lengths and ranges come before the decoding of blocks. Nothing here keeps state,
 * so the functions can be called in whatever order suits the caller.
 */
#include "server/record_checks.h"

#include <cstdio>

#include "levels/codename.h"
#include "levels/level.h"
#include "levels/plain_text.h"
#include "server/score_stats.h"
#include "sim/model.h"

namespace quillmar::server {
namespace {

std::string TextProblem(const char* name, std::string_view text, size_t max_chars) {
  // Every game shows these texts to its player, and tools print them.
  if (const std::optional<char32_t> control = FirstInvisibleControl(text)) {
    // Room for "U+", up to eight hex digits and the terminator.
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*control));
    return std::string("the ") + name + " holds a control or text-direction character (" + code + ")";
  }
  // Counts code points, not bytes: a title of ten two-byte letters counts as 10, not 20.
  if (CountCodePoints(text) > max_chars) {
    return std::string("the ") + name + " is longer than " + std::to_string(max_chars) + " characters";
  }
  return {};
}

}  // namespace

std::string BlockListProblem(const LevelFile& level, const ServerLimits& limits) {
  if (level.blocks.size() % 4 != 0) return "the block list is not made of four-integer records";
  // Counts records, before anything is decoded. One record may stand for a whole box of blocks, so
  // Deserialize gets the same limit for the decoded blocks.
  if (level.blocks.size() / 4 > limits.max_blocks) {
    return "the level has more than " + std::to_string(limits.max_blocks) + " blocks";
  }
  Model model;
  try {
    model.Deserialize(level, limits.max_blocks);
  } catch (const BlockListError& e) {
    return std::string("the blocks do not decode (") + e.what() + ")";
  }
  for (const auto& [cell, block] : model.blocks()) {
    for (int32_t c : {cell.x, cell.y, cell.z}) {
      // The bounds are inclusive: with a limit of 1024, a cell at -1024 passes and one at 1025 is
      // refused.
      if (c < -limits.max_coordinate || c > limits.max_coordinate) {
        return "the block at " + cell.ToString() + " is more than " + std::to_string(limits.max_coordinate) +
               " cells from the origin";
      }
    }
  }
  return {};
}


std::string UploadCodenameProblem(std::string_view codename) {
  // The length is tested first and the loop runs only while ok holds, so the indexes 2 to 12 are
  // the eleven letters.
  bool ok = codename.size() == 13 && codename.substr(0, 2) == "C-";
  for (size_t i = 2; ok && i < codename.size(); ++i) ok = codename[i] >= 'A' && codename[i] <= 'Z';
  if (ok) return {};
  return "the codename \"" + PrintableCodename(codename) + "\" is not \"C-\" followed by 11 capital letters";
}

std::string StoreCodenameProblem(std::string_view codename) {
  const std::string problem = CodenameProblem(codename);
  if (!problem.empty()) return problem;
  if (codename.size() != 13) return "the codename is not 13 characters long";
  for (char c : codename) {
    const auto byte = static_cast<unsigned char>(c);
    // Refuses control characters, the blank and DEL; the bytes of UTF-8 sequences are 0x80 or
    // above and fail the upper bound.
    if (byte <= ' ' || byte >= 0x7f) return "the codename holds a blank or a character outside ASCII";
  }
  return {};
}

std::string IdentProblem(std::string_view ident, const ServerLimits& limits) {
  if (ident.empty()) return "the device identity is missing";
  if (ident.size() < 16 || ident.size() > limits.max_ident_bytes) {
    return "the device identity is not 16 to " + std::to_string(limits.max_ident_bytes) + " characters long";
  }
  for (char c : ident) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte >= 0x7f) return "the device identity holds a character that is not printable ASCII";
  }
  return {};
}

std::string ShownTextProblem(const LevelFile& level, const ServerLimits& limits) {
  // All three checks run before the loop starts; the order of the list decides which problem is
  // reported when several texts are bad.
  for (std::string problem : {TextProblem("title", level.title, limits.max_title_chars),
                              TextProblem("author", level.author, limits.max_author_chars),
                              TextProblem("category", level.category, limits.max_short_text_chars)}) {
    if (!problem.empty()) return problem;
  }
  return {};
}

std::string LevelContentProblem(const LevelFile& level, const ServerLimits& limits) {
  if (!Level::ValidTitle(level)) return "the level needs a title (not \"Unnamed\") and an author";
  for (std::string problem : {ShownTextProblem(level, limits),
                              TextProblem("background", level.background, limits.max_short_text_chars),
                              TextProblem("version", level.version, limits.max_short_text_chars),
                              TextProblem("achievement", level.achievement, limits.max_short_text_chars)}) {
    if (!problem.empty()) return problem;
  }
  // Zero is allowed here, unlike the counts in a score report, which start at 1.
  if (level.min_input_steps < 0 || level.min_input_steps > limits.max_min_input_steps) {
    return "min_input_steps is not between 0 and " + std::to_string(limits.max_min_input_steps);
  }
  // Comes last because it decodes the whole block list; a level with a bad text or number is
  // refused without that work.
  return BlockListProblem(level, limits);
}

std::string ScoreProblem(const AddScore& score) {
  if (score.ncycles < 1 || score.ncycles > kMaxReportedCycles) {
    return "ncycles is not between 1 and " + std::to_string(kMaxReportedCycles);
  }
  if (score.nblocks < 1 || score.nblocks > kMaxReportedBlocks) {
    return "nblocks is not between 1 and " + std::to_string(kMaxReportedBlocks);
  }
  return {};
}

}  // namespace quillmar::server
