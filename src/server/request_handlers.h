#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/device_hash.h"
#include "server/level_database.h"
#include "server/rate_limiter.h"
#include "server/record_checks.h"
#include "server/update_answers.h"

namespace quillmar::server {

// The answer to one request, before it meets the network.
struct Reply {
  int status = 200;
  std::string content_type;
  std::string body;
  // The request was understood but not carried out; the database is as it
  // was before it.
  bool refused = false;
  // Instead of `body`, for a store update: the answer kept and shared by
  // every request it answers, compressed.
  std::shared_ptr<const SharedAnswer> shared;

  // The body as text, however it is held.
  std::string Text() const;
};

// The three requests of the game, callable without the network: the HTTPS
// layer hands them the path's revision or the body, and sends back the
// reply. Every check happens before the database is touched, and each
// change is one transaction, so a refused request changes nothing.
//
// Answers: a body that is not the expected JSON record (or too big) is a
// 400 (413) with a one-line reason. A record that is understood but refused
// (not the owner, a codename or block list that is not acceptable, a result
// out of range) is answered 200 with a one-line text starting with "✖ ",
// because the game shows an upload's answer to the player only when it
// arrives with success status. Success is "OK:" and a short text.
class RequestHandlers {
 public:
  RequestHandlers(LevelDatabase& database, ServerLimits limits, const DeviceDigester& digester);

  // GET s/update/REVISION?v=VERSION; any revision up to 2^63 - 1. The
  // answer is shared (Reply::shared).
  Reply Update(std::string_view revision_text) const;
  // POST s/upload with the JSON of one LevelFile, from the network address
  // `client` (empty: a caller that is not rate limited).
  Reply Upload(std::string_view body, std::string_view client = {}) const;
  // POST s/addscore with the JSON of one AddScore.
  Reply AddScore(std::string_view body, std::string_view client = {}) const;

  const ServerLimits& limits() const { return limits_; }

 private:
  Reply Publish(LevelFile level) const;
  Reply Remove(const LevelFile& level) const;
  // The refusal of a report or upload beyond the client's allowance.
  std::optional<Reply> RateProblem(std::string_view client, const std::string& device) const;

  LevelDatabase& database_;
  const ServerLimits limits_;
  const DeviceDigester digester_;
  mutable RateLimiter reports_;
  mutable RateLimiter new_devices_;
  mutable UpdateAnswers update_answers_;
};

}  // namespace quillmar::server
