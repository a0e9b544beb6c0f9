/*
 * Runs a real nginx for tests, with the site configuration taken from the self-hosting guide.
 * DocumentedNginxSite cuts the configuration out of the document and swaps in test values, for
 * which FreeLoopbackPort can supply ports. NginxProcess::Start writes the files, spawns nginx and
 * returns once each port found in the site accepts connections. The object owns the process and
 * its folder, so an exception during start cleans up through the destructor as well.
 */
#include "server/nginx_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "server/postgres_cluster.h"
#include "server/server_process.h"

extern char** environ;

namespace quillmar::server::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kNginx = "/usr/sbin/nginx";

// The ports a configuration listens on ("listen ADDRESS:PORT ...").
std::vector<int> ListenPorts(const std::string& site) {
  std::vector<int> ports;
  for (size_t at = site.find("listen "); at != std::string::npos; at = site.find("listen ", at + 1)) {
    const size_t end = site.find_first_of(" ;", at + 7);
    const size_t colon = site.rfind(':', end);
    if (colon != std::string::npos && colon > at) ports.push_back(std::atoi(site.c_str() + colon + 1));
  }
  return ports;
}

bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

std::string DocumentedNginxSite(const std::vector<std::pair<std::string, std::string>>& replacements) {
  const std::string doc = ReadAll(fs::path(QUILLMAR_SOURCE_ROOT) / "docs" / "self-hosting.md");
  const size_t section = doc.find("## Beyond one machine");
  const size_t start = doc.find("```nginx\n", section);
  const size_t end = doc.find("\n```", start + 1);
  if (section == std::string::npos || start == std::string::npos || end == std::string::npos) {
    throw std::runtime_error("docs/self-hosting.md has no nginx configuration under \"Beyond one machine\"");
  }
  // The opening fence with its newline is 9 characters long, and the added 1 keeps the newline
  // before the closing fence. With start 100 and end 150 the text is the 42 characters from 109 to
  // 150.
  std::string site = doc.substr(start + 9, end - start - 9 + 1);
  for (const auto& [from, to] : replacements) {
    // Replaces the first occurrence only, and later pairs search the already changed text. A text
    // that occurs twice needs two pairs.
    const size_t found = site.find(from);
    if (found == std::string::npos) throw std::runtime_error("the documented nginx configuration has no " + from);
    site.replace(found, from.size(), to);
  }
  return site;
}

int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is still 0 here, which lets the kernel choose a free one; getsockname then tells
  // which. Closing the socket gives up the claim, so the caller should use the port soon.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("no free loopback port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

std::unique_ptr<NginxProcess> NginxProcess::Start(const std::string& site, std::string& out_unavailable) {
  if (::access(kNginx, X_OK) != 0) {
    out_unavailable = "nginx is not installed (apt-get install nginx; scripts/test installs it)";
    return nullptr;
  }
  std::unique_ptr<NginxProcess> nginx(new NginxProcess);
  // Its workers drop root: they must reach the folder.
  nginx->dir_ = MakeSharedTempDir("quillmar-nginx");
  ::chmod(nginx->dir_.c_str(), 0755);
  // The temporary stream closes at the end of the statement, so the file is complete before nginx
  // reads it.
  std::ofstream(nginx->dir_ / "quillmar.conf") << site;
  // Staying in the foreground keeps nginx's master process the direct child, so that pid_ is the
  // process to wait for and to signal. The relative temporary paths resolve against the -p prefix
  // below.
  std::ofstream(nginx->dir_ / "nginx.conf") << "daemon off;\n"
                                               "worker_processes 2;\n"
                                               "pid " << (nginx->dir_ / "nginx.pid").string() << ";\n"
                                               "error_log " << (nginx->dir_ / "error.log").string() << " warn;\n"
                                               "events { worker_connections 4096; }\n"
                                               "http {\n"
                                               "  access_log off;\n"
                                               "  client_body_temp_path body;\n"
                                               "  proxy_temp_path proxy;\n"
                                               "  fastcgi_temp_path fastcgi;\n"
                                               "  uwsgi_temp_path uwsgi;\n"
                                               "  scgi_temp_path scgi;\n"
                                               "  include " << (nginx->dir_ / "quillmar.conf").string() << ";\n"
                                               "}\n";
  const std::string prefix = nginx->dir_.string() + "/";
  const std::string config = (nginx->dir_ / "nginx.conf").string();
  const std::string error_log = (nginx->dir_ / "error.log").string();
  // The -e option covers messages logged before the configuration has been read.
  std::vector<std::string> args = {kNginx, "-p", prefix, "-c", config, "-e", error_log};
  std::vector<char*> argv;
  // These pointers refer into args, which must stay unchanged until the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string output = (nginx->dir_ / "output").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Output has to be redirected first, because the next action makes the error stream a duplicate
  // of it.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const int spawned = posix_spawn(&nginx->pid_, kNginx, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself and does not report it through errno.
  if (spawned != 0) throw std::runtime_error(std::string("cannot start nginx: ") + std::strerror(spawned));

  const std::vector<int> ports = ListenPorts(site);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(nginx->pid_, &status, WNOHANG) == nginx->pid_) {
      // The process has been reaped, so the destructor must not signal a number that may by now
      // belong to another process.
      nginx->pid_ = -1;
      throw std::runtime_error("nginx ended at start:\n" + ReadAll(output) + nginx->ErrorLog());
    }
    // A site without any "listen ADDRESS:PORT" gives no ports to probe, and Start then throws
    // after the 30 seconds.
    if (!ports.empty() && std::all_of(ports.begin(), ports.end(), Accepts)) return nginx;
    std::this_thread::sleep_for(5ms);
  }
  throw std::runtime_error("nginx did not start listening:\n" + nginx->ErrorLog());
}

NginxProcess::~NginxProcess() {
  // A pid of -1 would make kill signal every process it may reach.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    // Waiting before the folder is removed keeps nginx from writing into it meanwhile, and leaves
    // no zombie.
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::string NginxProcess::ErrorLog() const { return ReadAll(dir_ / "error.log"); }

}  // namespace quillmar::server::testing
