#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "levels/records.h"

namespace quillmar::server {

// What the server accepts from an upload or a score report. A level is a
// small grid built by hand in VR: a few hundred blocks within a few dozen
// cells of the origin, so these bounds leave a wide margin and still keep a
// hostile upload from costing every client that downloads it.
struct ServerLimits {
  size_t max_body_bytes = size_t{1} << 20;
  size_t max_blocks = LevelFile::kMaxBlocks;  // decoded, box fills included
  int32_t max_coordinate = 1024;    // of any cell, from the origin
  size_t max_title_chars = LevelFile::kMaxTitleChars;  // in characters (code points)
  size_t max_author_chars = LevelFile::kMaxAuthorChars;
  size_t max_short_text_chars = 64;  // background, version, achievement
  int max_min_input_steps = 1000;
  size_t max_ident_bytes = 64;

  // Per network address: identities the server has not met (a device
  // reporting or uploading for the first time) per hour, and score reports
  // and uploads per minute. A household behind one address is a few
  // devices, solving a level takes minutes; identities cost nothing to
  // make, so without a limit one client could be any number of players.
  long new_devices_per_hour = 20;
  long reports_per_minute = 60;

  // The Workshop, in levels and block records (four integers each, what an
  // update's size grows with). Each device may fill a share of it, and the
  // whole stays far below what a game takes in one update (24 MiB, about
  // 850,000 block records), so that no upload ever stops the games' updates.
  long workshop_levels_per_device = 100;
  long workshop_blocks_per_device = 100'000;
  long workshop_levels = 10'000;
  long workshop_blocks = 500'000;

  // Store update answers kept for the games that ask next (gzip bytes):
  // the answer from revision 0 of a full Workshop is a few MB.
  size_t update_cache_bytes = size_t{64} << 20;
};

// Each gives the reason a value is refused, or an empty string.

// The codename of an upload: "C-" and 11 capital letters, as the game makes
// them for custom levels.
std::string UploadCodenameProblem(std::string_view codename);
// The codename of a seeded store level: 13 printable characters without a
// blank (the scores text of an update is a codename of 13 characters
// followed by the statistics, cut at blanks), safe as a file name.
std::string StoreCodenameProblem(std::string_view codename);
// A device identity: 16 to max_ident_bytes printable ASCII characters.
std::string IdentProblem(std::string_view ident, const ServerLimits& limits);
// The block list: four-integer records that decode, within the bounds.
std::string BlockListProblem(const LevelFile& level, const ServerLimits& limits);
// The texts every game shows and prints: title, author and category, without
// control or text-direction characters, within their lengths.
std::string ShownTextProblem(const LevelFile& level, const ServerLimits& limits);
// Everything of a level with blocks but its codename and ident.
std::string LevelContentProblem(const LevelFile& level, const ServerLimits& limits);
// A score report's results, within what the game sends.
std::string ScoreProblem(const AddScore& score);

}  // namespace quillmar::server
