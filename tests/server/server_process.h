#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace quillmar::server::testing {

// The real quillmar-server program, started on a free loopback port with
// its data in data_dir and its output in a file next to it.
class ServerProcess {
 public:
  ServerProcess(const std::filesystem::path& data_dir, const std::vector<std::string>& extra_args = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // "https://127.0.0.1:PORT/quillmar/"
  std::string BaseUrl() const;
  int port() const { return port_; }
  // The largest resident memory the server has had, in bytes (VmHWM).
  size_t PeakResidentBytes() const;
  // The self-signed certificate the server made, to pin.
  std::filesystem::path CertificateFile() const { return data_dir_ / "tls" / "certificate.pem"; }
  // Everything it printed so far.
  std::string Output() const;
  // Asks it to stop (SIGTERM) and gives its exit status, or -1 when it had
  // to be killed.
  int Stop();
  // Ends it at once (SIGKILL), as a crash or a pulled plug would.
  void Kill();

 private:
  std::filesystem::path data_dir_;
  std::filesystem::path output_file_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// Gives the server of `data_dir` the device key of the server of
// `from_data_dir`, as every server of one database needs.
void CopyDeviceKey(const std::filesystem::path& from_data_dir, const std::filesystem::path& data_dir);

// The arguments with the per-address limits lifted: every client of a
// test is on 127.0.0.1, so they would refuse a load of many devices.
std::vector<std::string> WithoutAddressLimits(std::vector<std::string> args);

// The built-in levels of the source tree, the seed of the tests.
std::filesystem::path BuiltInLevelsFile();

// The whole text of a file; empty when it cannot be read.
std::string ReadAll(const std::filesystem::path& file);

}  // namespace quillmar::server::testing
