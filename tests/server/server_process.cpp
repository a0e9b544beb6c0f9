/*
 * This code runs the real server as a child process and watches it from outside. The constructor
 * spawns it with port 0, then polls its output file until the chosen port appears there, so a
 * constructed object has a server that listens. pid_ is the state the methods share: it is
 * positive while there is a child to signal and wait for, and goes back to -1 once that child has
 * been dealt with. Stop, Kill and the destructor can therefore follow each other in any order.
 */
#include "server/server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quillmar::server::testing {
namespace {

using namespace std::chrono_literals;

// Generous: a sanitizer build starts slowly on a busy machine.
constexpr auto kStartLimit = 60s;
constexpr auto kStopLimit = 30s;

// Waits for the child to end; its status, or none at the limit.
std::optional<int> WaitForExit(pid_t pid, std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (ended < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
}

}  // namespace

std::filesystem::path BuiltInLevelsFile() { return std::filesystem::path(QUILLMAR_SOURCE_DATA) / "levels" / "BuiltInLevels.json"; }

ServerProcess::ServerProcess(const std::filesystem::path& data_dir, const std::vector<std::string>& extra_args)
    : data_dir_(data_dir), output_file_(data_dir.string() + ".out") {
  // A server that refuses a body closes on a client still sending it.
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args = {QUILLMAR_SERVER_PROGRAM, "--data", data_dir.string(), "--port", "0", "--bind",
                                   "127.0.0.1"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of args, so args must not change between here and
  // posix_spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // Only the parent is made: the output file lies beside data_dir, and the child cannot open it in
  // a folder that does not exist.
  std::filesystem::create_directories(data_dir.parent_path());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The child carries out the actions in the order they were added, so stdout is already the file
  // when stderr is made a copy of it. Both then share one write position and do not overwrite each
  // other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number and does not promise to set errno, so strerror gets the
  // returned value.
  if (spawned != 0) throw std::runtime_error(std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned));

  // The server names its port once it listens.
  const std::string listening = "listening on https://127.0.0.1:";
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string output = ReadAll(output_file_);
    // A whole line: the port is not still being written.
    const size_t found = output.find(listening);
    if (found != std::string::npos && output.find('\n', found) != std::string::npos) {
      // atoi stops at the first character that is not a digit and gives 0 when there is none, in
      // which case the loop goes on waiting.
      port_ = std::atoi(output.c_str() + found + listening.size());
      if (port_ > 0) return;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // This waitpid has already collected the child. Its id may now pass to another process, so
      // it must not be kept for a later signal.
      pid_ = -1;
      throw std::runtime_error("quillmar-server ended at start:\n" + output);
    }
    std::this_thread::sleep_for(5ms);
  }
  // The destructor does not run for an object whose constructor throws, so the child has to be
  // ended here or it would outlive the test.
  Stop();
  throw std::runtime_error("quillmar-server did not start listening:\n" + ReadAll(output_file_));
}

ServerProcess::~ServerProcess() { Stop(); }

std::string ServerProcess::BaseUrl() const { return "https://127.0.0.1:" + std::to_string(port_) + "/quillmar/"; }

std::string ServerProcess::Output() const { return ReadAll(output_file_); }

size_t ServerProcess::PeakResidentBytes() const {
  std::istringstream status(ReadAll("/proc/" + std::to_string(pid_) + "/status"));
  for (std::string line; std::getline(status, line);) {
    // stoul skips the blanks before the number and stops at the unit: "VmHWM:   2048 kB" gives
    // 2048 * 1024 = 2097152 bytes. Without a running child there is no such file in /proc, the
    // text is empty and the result is 0, so ask before stopping the server.
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6)) * 1024;  // in kB
  }
  return 0;
}

int ServerProcess::Stop() {
  // A second call finds no child and gives -1, so a test may stop the server itself and leave the
  // destructor nothing to do.
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  std::optional<int> status = WaitForExit(pid_, kStopLimit);
  if (!status) {
    ::kill(pid_, SIGKILL);
    // The wait collects the killed child so that it does not stay as a zombie. Its status is
    // dropped, which leaves status empty and makes the result -1.
    WaitForExit(pid_, kStopLimit);
  }
  pid_ = -1;
  return status.value_or(-1);
}

void CopyDeviceKey(const std::filesystem::path& from_data_dir, const std::filesystem::path& data_dir) {
  std::filesystem::create_directories(data_dir);
  // copy_file does not create folders, hence the line above, and it throws when the source has no
  // key yet. A key already in data_dir is replaced.
  std::filesystem::copy_file(from_data_dir / "device-key", data_dir / "device-key",
                             std::filesystem::copy_options::overwrite_existing);
}

std::vector<std::string> WithoutAddressLimits(std::vector<std::string> args) {
  args.insert(args.end(), {"--new-devices-per-hour", "0", "--reports-per-minute", "0"});
  return args;
}

void ServerProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  // Waiting here means the process has normally gone by the return, so a new server can be started
  // on the same data.
  WaitForExit(pid_, kStopLimit);
  pid_ = -1;
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  // Streaming to the end needs no size beforehand, which matters for files in /proc, whose size is
  // reported as 0. For a file that did not open nothing is inserted and the text stays empty.
  text << in.rdbuf();
  return text.str();
}

}  // namespace quillmar::server::testing
