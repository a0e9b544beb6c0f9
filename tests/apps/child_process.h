#pragma once

// A program run beside the test: its standard output read line by line with
// a deadline, stopped with a signal, its exit status collected.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace quillmar::testing {

class ChildProcess {
 public:
  // Starts `argv` with the test's environment plus `extra_environment`
  // (NAME=value entries). Throws when the program cannot be started. With
  // `hold_input`, its standard input is a pipe that stays open and empty
  // while the object lives (for a program that ends at the end of its
  // input).
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extra_environment = {},
               bool hold_input = false) {
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    int input_ends[2] = {-1, -1};
    if (hold_input && pipe2(input_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // The child tells a failed exec through this pipe; a successful one
    // closes it.
    int exec_ends[2];
    if (pipe2(exec_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    for (const std::string& extra : extra_environment) {
      const std::string name = extra.substr(0, extra.find('=') + 1);
      std::erase_if(environment, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
      environment.push_back(extra);
    }
    std::vector<char*> args, envs;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment) envs.push_back(const_cast<char*>(e.c_str()));
    envs.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // Only calls safe after a fork from here on. The child dies with the
      // test: a test that ends abruptly (a sanitizer halting it) leaves no
      // program behind holding the test runner's output open.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      dup2(pipe_ends[1], STDOUT_FILENO);
      if (hold_input) dup2(input_ends[0], STDIN_FILENO);
      execvpe(args[0], args.data(), envs.data());
      const int error = errno;
      [[maybe_unused]] const ssize_t told = write(exec_ends[1], &error, sizeof error);
      _exit(127);
    }
    close(exec_ends[1]);
    int exec_error = 0;
    const bool failed = pid_ < 0 || read(exec_ends[0], &exec_error, sizeof exec_error) > 0;
    close(exec_ends[0]);
    close(pipe_ends[1]);
    output_ = pipe_ends[0];
    if (hold_input) {
      close(input_ends[0]);
      input_ = input_ends[1];
    }
    if (failed) {
      close(output_);
      if (input_ >= 0) close(input_);
      if (pid_ > 0) waitpid(pid_, nullptr, 0);
      throw std::runtime_error("cannot start " + argv[0]);
    }
  }

  // Asks a program still running to end, and kills it if it has not
  // within five seconds.
  ~ChildProcess() {
    if (!exit_status_) {
      kill(pid_, SIGTERM);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      int status = 0;
      while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          kill(pid_, SIGKILL);
          waitpid(pid_, &status, 0);
          break;
        }
        poll(nullptr, 0, 10);
      }
    }
    close(output_);
    if (input_ >= 0) close(input_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line the program writes, none if it writes none within
  // `timeout` or ends its output first.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (const std::size_t end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd ready{output_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[512];
      const ssize_t got = read(output_, chunk, sizeof chunk);
      if (got <= 0) {
        output_ended_ = true;
        return std::nullopt;
      }
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  // Whether the program has closed its output (it usually has ended).
  bool output_ended() const { return output_ended_; }

  void Signal(int signal_number) { kill(pid_, signal_number); }

  // Waits for the program to end; its exit code, or 128 + the signal that
  // ended it.
  int Wait() {
    if (!exit_status_) {
      int status = 0;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return *exit_status_;
  }

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  int input_ = -1;
  std::string buffer_;
  std::optional<int> exit_status_;
  bool output_ended_ = false;
};

// Runs a program to its end and returns its exit code and what it wrote.
inline std::pair<int, std::string> RunProgram(const std::vector<std::string>& argv,
                                              const std::vector<std::string>& extra_environment = {},
                                              std::chrono::milliseconds timeout = std::chrono::seconds(60),
                                              bool hold_input = false) {
  ChildProcess child(argv, extra_environment, hold_input);
  std::string output;
  while (const std::optional<std::string> line = child.ReadLine(timeout)) output += *line + "\n";
  if (!child.output_ended()) child.Signal(SIGKILL);  // it hangs
  return {child.Wait(), output};
}

// Sets NAME=value entries, as given to a child, in the test's own process.
inline void SetEnvironment(const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    const std::size_t equals = entry.find('=');
    setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
  }
}

}  // namespace quillmar::testing
