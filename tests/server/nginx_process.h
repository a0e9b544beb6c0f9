#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillmar::server::testing {

// The nginx site configuration of docs/self-hosting.md ("Beyond one
// machine"), with each `replacements` pair's first text, which must be in
// it, replaced by the second. Throws when the file or a text is missing.
std::string DocumentedNginxSite(const std::vector<std::pair<std::string, std::string>>& replacements);

// Debian's nginx, started in the foreground in a temporary folder of its
// own with a main configuration like Debian's (two workers, logs and
// temporary files in the folder) that includes `site` in its http block;
// stopped with the object.
class NginxProcess {
 public:
  // None, with the reason (what to install), when nginx is missing.
  static std::unique_ptr<NginxProcess> Start(const std::string& site, std::string& out_unavailable);
  ~NginxProcess();
  NginxProcess(const NginxProcess&) = delete;
  NginxProcess& operator=(const NginxProcess&) = delete;

  // What nginx logged about failures.
  std::string ErrorLog() const;

 private:
  NginxProcess() = default;

  std::filesystem::path dir_;
  pid_t pid_ = -1;
};

// A loopback TCP port that nothing listens on at the moment.
int FreeLoopbackPort();

}  // namespace quillmar::server::testing
