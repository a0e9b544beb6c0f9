#include "levels/server_requests.h"

#include <algorithm>

#include "levels/json_io.h"
#include "levels/level.h"
#include "levels/log.h"
#include "levels/plain_text.h"
#include "levels/store.h"

namespace quillmar {
namespace {

// An answer as the log shows it: the start of it, on one line, without the
// server's terminal controls.
std::string Excerpt(const std::string& text) { return PrintableText(text, 200); }

// Upload and score answers are a line of text shown to the player or kept
// as statistics (48 characters).
constexpr size_t kMaxShortAnswerBytes = 64 << 10;

HttpsOptions ForShortAnswers(HttpsOptions options) {
  options.max_answer_bytes = std::min(options.max_answer_bytes, kMaxShortAnswerBytes);
  return options;
}

}  // namespace

std::optional<ServerAccess> ServerAccessFromSettings(const LevelSettings& settings) {
  if (settings.server_url.empty()) {
    LogInfo("no level server is configured (--server or $QUILLMAR_SERVER): playing the levels on the device");
    return std::nullopt;
  }
  std::string problem;
  std::optional<std::string> base_url = NormalizeServerUrl(settings.server_url, problem);
  if (!base_url) {
    LogError(problem);
    return std::nullopt;
  }
  InitHttpsOnce();  // here, on the main thread, before the request thread starts
  return ServerAccess{*base_url,
                      {settings.server_certificate, settings.connect_timeout, settings.request_timeout,
                       settings.max_answer_bytes}};
}

std::shared_ptr<LevelStore> RunStoreUpdate(const ServerAccess& server, LevelStore captured,
                                           const std::filesystem::path& store_file) {
  const std::string url = server.base_url + "s/update/" + std::to_string(captured.latest_revision) +
                          "?v=" + LevelFile::VERSION;
  const HttpsAnswer answer = HttpsGet(url, server.options);
  if (!answer.ok) {
    LogWarning(url + " => " + answer.error);
    return nullptr;
  }
  if (IsBlank(answer.body)) {
    LogError(url + " => empty response");
    return nullptr;
  }
  JsonRead<StoreUpdate> update = ParseJsonRecord<StoreUpdate>(answer.body);
  if (!update.value) {
    LogWarning(url + " => malformed store update: " + update.error);
    return nullptr;
  }
  const size_t mods = update.value->revision == 0 ? 0 : update.value->mod_levels.size();
  LogInfo(url + " => " + std::to_string(mods) + " new level mods");
  std::shared_ptr<LevelStore> merged;
  try {
    merged = std::make_shared<LevelStore>(MergeStoreUpdate(captured, std::move(*update.value)));
  } catch (const ScoresError& e) {
    LogWarning(url + " => malformed scores: " + e.what());
    return nullptr;
  }
  if (merged->levels.size() > RecordFieldReader::kMaxRecordsInList) {
    // Saved, it could not be read back at the next start.
    LogWarning(url + " => the store would hold " + std::to_string(merged->levels.size()) + " levels, more than " +
               std::to_string(RecordFieldReader::kMaxRecordsInList));
    return nullptr;
  }
  // The store client runs one update at a time, so this thread is the only
  // writer of the store file.
  SaveJson(store_file, *merged, false);
  return merged;
}

std::string RunLevelUpload(const ServerAccess& server, const std::string& level_json) {
  const std::string url = server.base_url + "s/upload";
  const HttpsAnswer answer = HttpsPostJson(url, level_json, ForShortAnswers(server.options));
  if (!answer.ok) {
    LogWarning(url + " => " + answer.error);
    return "✖ Upload failed";
  }
  LogInfo(url + " => " + Excerpt(answer.body));
  return answer.body;
}

std::string RunScoreReport(const ServerAccess& server, const std::string& add_score_json) {
  const std::string url = server.base_url + "s/addscore";
  const HttpsAnswer answer = HttpsPostJson(url, add_score_json, ForShortAnswers(server.options));
  if (!answer.ok) {
    LogWarning(url + " => " + answer.error);
    return "";
  }
  LogInfo(url + " => " + Excerpt(answer.body));
  return answer.body;
}

}  // namespace quillmar
