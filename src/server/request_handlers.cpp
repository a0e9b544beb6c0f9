/*
 * Turns request bodies and revision texts into replies. An upload or score report is parsed,
 * checked and counted against the rate limits of its network address before it reaches the
 * database, whose outcome is then worded for the player. An upload without content is a request to
 * remove the level. Device identities are checked before they are digested, and the digest stands
 * for the device in the known-device lookup, in level ownership and in scores. Update requests
 * skip the rate limits and are answered from a shared cache of compressed answers.
 */
#include "server/request_handlers.h"

#include <charconv>

#include "levels/json_io.h"
#include "server/device_hash.h"
#include "server/gzip.h"

namespace quillmar::server {
namespace {

constexpr const char* kJson = "application/json";
constexpr const char* kText = "text/plain; charset=utf-8";

// Every answer that is not success is one line the player can read.
std::string OneLine(std::string text) {
  // Each line break becomes one blank, so "\r\n" leaves two.
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// "OK:" and what the player reads.
Reply Success(const std::string& text) { return {200, kText, "OK: " + OneLine(text), false, nullptr}; }

// A refusal on the merits still answers with status 200; the mark in the text and the true flag
// set it apart from a success.
Reply Refusal(const std::string& reason) { return {200, kText, "✖ " + OneLine(reason), true, nullptr}; }

// For requests that cannot be read at all, with a real HTTP error status.
Reply BadRequest(int status, const std::string& reason) { return {status, kText, "✖ " + OneLine(reason), true, nullptr}; }

// The body as a record, or the reply that refuses it.
template <class Record>
std::optional<Record> ReadBody(std::string_view body, const ServerLimits& limits, const char* what,
                               Reply& out_refusal) {
  // Tested before parsing, so an oversized body costs no JSON work.
  if (body.size() > limits.max_body_bytes) {
    out_refusal = BadRequest(413, std::string("the ") + what + " is larger than " +
                                      std::to_string(limits.max_body_bytes) + " bytes");
    return std::nullopt;
  }
  JsonRead<Record> read = ParseJsonRecord<Record>(body);
  // out_refusal is written only on failure; callers must look at the returned optional before
  // using it.
  if (!read.value) out_refusal = BadRequest(400, std::string("malformed ") + what + ": " + read.error);
  // The value is a member of a local, which a plain return would copy; the move avoids copying a
  // whole level.
  return std::move(read.value);
}

std::string Quoted(const std::string& title) { return "\"" + title + "\""; }

}  // namespace

// With the default limits, the report allowance refills by one a second and the new-device
// allowance by one every three minutes, with bursts of 60 and 20.
RequestHandlers::RequestHandlers(LevelDatabase& database, ServerLimits limits, const DeviceDigester& digester)
    : database_(database),
      limits_(limits),
      digester_(digester),
      reports_(limits.reports_per_minute, std::chrono::minutes(1)),
      new_devices_(limits.new_devices_per_hour, std::chrono::hours(1)),
      update_answers_(database, limits.update_cache_bytes) {}

// Update answers carry shared gzip bytes and an empty body; the other replies here carry plain
// text in body.
std::string Reply::Text() const { return shared ? Gunzip(shared->gzip) : body; }

std::optional<Reply> RequestHandlers::RateProblem(std::string_view client, const std::string& device) const {
  // A caller that gives no client address is not limited.
  if (client.empty()) return std::nullopt;
  if (!reports_.Take(client)) {
    return Refusal("too many uploads and score reports from your network; please try again in a minute.");
  }
  // The order matters: a known device stops the test before Take, so it spends nothing of the
  // new-device allowance. A new device that is refused here has already spent one report.
  if (!database_.IsKnownDevice(device) && !new_devices_.Take(client)) {
    return Refusal("too many new devices from your network; please try again later.");
  }
  return std::nullopt;
}

Reply RequestHandlers::Update(std::string_view revision_text) const {
  // A revision is what this server handed out: a plain decimal number that
  // fits the database's 64-bit integers.
  int64_t since = 0;
  const char* end = revision_text.data() + revision_text.size();
  const auto [parsed_to, error] = std::from_chars(revision_text.data(), end, since);
  // from_chars stops at the first character it cannot use, so "12a" fails the end test; "-1"
  // parses and fails the sign test, and a number beyond 64 bits sets error.
  if (revision_text.empty() || error != std::errc() || parsed_to != end || since < 0) {
    return BadRequest(400, "the revision is not a decimal number");
  }
  return {200, kJson, {}, false, update_answers_.Since(since)};
}

Reply RequestHandlers::Upload(std::string_view body, std::string_view client) const {
  Reply refusal;
  std::optional<LevelFile> level = ReadBody<LevelFile>(body, limits_, "level", refusal);
  if (!level) return refusal;
  if (std::string problem = IdentProblem(level->ident, limits_); !problem.empty()) return Refusal(problem);
  // Counted before the codename and content are checked, so uploads refused for those reasons use
  // up the allowance too.
  if (std::optional<Reply> limited = RateProblem(client, digester_.Of(level->ident))) return *limited;
  if (std::string problem = UploadCodenameProblem(level->codename); !problem.empty()) return Refusal(problem);
  // Must come before the content checks, which would refuse a removal for its missing title or
  // author.
  if (level->IsEmpty()) return Remove(*level);
  if (std::string problem = LevelContentProblem(*level, limits_); !problem.empty()) return Refusal(problem);
  return Publish(std::move(*level));
}

Reply RequestHandlers::Publish(LevelFile level) const {
  // Whatever category the level claims, players share it in the Workshop,
  // whose column comes after the store's own categories (the database sets
  // its key in the upload's own transaction).
  level.category = LevelFile::CATEGORY_WORKSHOP;
  // Remove passes the same digest of the ident, which is how a later removal from this device is
  // matched to its owner.
  const std::string owner = digester_.Of(level.ident);
  const WorkshopQuota quota{limits_.workshop_levels_per_device, limits_.workshop_blocks_per_device,
                                           limits_.workshop_levels, limits_.workshop_blocks};
  switch (database_.Publish(level, owner, quota)) {
    case LevelDatabase::Outcome::Published:
      return Success(Quoted(level.title) + " is published in the Workshop.");
    case LevelDatabase::Outcome::Replaced:
      return Success(Quoted(level.title) + " is updated in the Workshop.");
    case LevelDatabase::Outcome::Unchanged:
      return Success(Quoted(level.title) + " is in the Workshop as it is.");
    case LevelDatabase::Outcome::StoreLevel:
      return Refusal("the codename " + level.codename + " belongs to a store level.");
    case LevelDatabase::Outcome::OtherOwner:
      return Refusal("this level was published from another device; only that device may change it.");
    case LevelDatabase::Outcome::DeviceQuotaFull:
      return Refusal("this device's Workshop levels may hold at most " + std::to_string(quota.levels_per_device) +
                     " levels and " + std::to_string(quota.blocks_per_device) +
                     " blocks; remove one of them or make this one smaller.");
    case LevelDatabase::Outcome::WorkshopFull:
      return Refusal("the Workshop is full; please try again later.");
    // Takes the outcomes that have no wording for publishing, such as those of a removal.
    default:
      return Refusal("the level could not be published.");
  }
}

Reply RequestHandlers::Remove(const LevelFile& level) const {
  switch (database_.Remove(level.codename, digester_.Of(level.ident))) {
    case LevelDatabase::Outcome::Removed:
      return Success("the level is removed from the Workshop.");
    case LevelDatabase::Outcome::AlreadyRemoved:
      // Repeating a removal counts as success, so a client that missed the first answer can send
      // it again.
      return Success("the level was already removed from the Workshop.");
    case LevelDatabase::Outcome::NotFound:
      return Refusal("there is no Workshop level " + level.codename + " to remove.");
    case LevelDatabase::Outcome::StoreLevel:
      return Refusal("the codename " + level.codename + " belongs to a store level.");
    case LevelDatabase::Outcome::OtherOwner:
      return Refusal("this level was published from another device; only that device may remove it.");
    default:
      return Refusal("the level could not be removed.");
  }
}

Reply RequestHandlers::AddScore(std::string_view body, std::string_view client) const {
  Reply refusal;
  std::optional<quillmar::AddScore> score = ReadBody<quillmar::AddScore>(body, limits_, "score report", refusal);
  if (!score) return refusal;
  if (std::string problem = StoreCodenameProblem(score->codename); !problem.empty()) return Refusal(problem);
  if (std::string problem = IdentProblem(score->ident, limits_); !problem.empty()) return Refusal(problem);
  if (std::string problem = ScoreProblem(*score); !problem.empty()) return Refusal(problem);
  // Unlike in Upload, the limits come after all the field checks, so a malformed report spends no
  // allowance.
  if (std::optional<Reply> limited = RateProblem(client, digester_.Of(score->ident))) return *limited;
  const std::optional<std::string> stats =
      database_.AddScore(score->codename, digester_.Of(score->ident), score->ncycles, score->nblocks);
  // An empty optional means that no store level has this codename; otherwise it holds the
  // statistics text sent back to the game.
  if (!stats) return Refusal("there is no store level " + score->codename + ".");
  // The statistics follow the prefix directly: the game cuts three characters.
  return {200, kText, "OK:" + *stats, false, nullptr};
}

}  // namespace quillmar::server
