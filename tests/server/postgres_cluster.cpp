/*
 * Runs a throwaway PostgreSQL server for tests, reachable only through a Unix socket in its own
 * temporary folder. Start finds the installed programs, picks a user to run them as, creates the
 * cluster and starts it; RunAsOwner carries out each of these commands. Tests normally take the
 * one instance from Shared and ask NewDatabase for a database and its connection URI. A missing
 * installation is reported as a reason with a null result, while a failing command throws.
 */
#include "server/postgres_cluster.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "apps/child_process.h"
#include "server/postgres_db.h"

namespace quillmar::server::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSuperuser = "quillmar";

// The newest installed server version's programs.
fs::path FindBinDir() {
  const fs::path root = "/usr/lib/postgresql";
  std::error_code error;
  std::vector<fs::path> found;
  // With the error code, a missing root folder gives an empty loop and so an empty path, which
  // Start reports as not installed.
  for (const auto& entry : fs::directory_iterator(root, error)) {
    if (fs::exists(entry.path() / "bin" / "initdb") && fs::exists(entry.path() / "bin" / "pg_ctl")) {
      found.push_back(entry.path() / "bin");
    }
  }
  if (found.empty()) return {};
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    // Compares the version folders as numbers, since as text "9.6" would sort after "16". Their
    // names must therefore begin with a number.
    return std::stoi(a.parent_path().filename().string()) < std::stoi(b.parent_path().filename().string());
  });
  return found.back();
}

}  // namespace

std::filesystem::path MakeSharedTempDir(const std::string& prefix) {
  for (const char* parent : {"/tmp", "/var/tmp", "/dev/shm"}) {
    std::error_code error;
    const fs::perms perms = fs::status(parent, error).permissions();
    if (error || (perms & fs::perms::others_exec) == fs::perms::none) continue;
    std::string pattern = std::string(parent) + "/" + prefix + "-XXXXXX";
    // mkdtemp fills in the X characters in place and creates the folder for its owner alone, so
    // callers that need another user to enter it must change its mode or owner.
    if (::mkdtemp(pattern.data()) != nullptr) return pattern;
  }
  throw std::runtime_error("no temporary folder that other users can reach");
}

std::unique_ptr<PostgresCluster> PostgresCluster::Start(std::string& out_unavailable) {
  std::unique_ptr<PostgresCluster> cluster(new PostgresCluster);
  cluster->bin_dir_ = FindBinDir();
  if (cluster->bin_dir_.empty()) {
    out_unavailable = "PostgreSQL is not installed (apt-get install postgresql; scripts/test installs it)";
    return nullptr;
  }
  // PostgreSQL refuses to run as root, so its programs then run as an unprivileged user.
  if (::geteuid() == 0) {
    const passwd* user = ::getpwnam("postgres");
    if (user == nullptr) user = ::getpwnam("nobody");
    if (user == nullptr || !fs::exists("/usr/bin/setpriv")) {
      out_unavailable = "running as root, and there is no postgres user (or setpriv) to run PostgreSQL as";
      return nullptr;
    }
    cluster->as_other_user_ = true;
    cluster->owner_uid_ = user->pw_uid;
    cluster->owner_gid_ = user->pw_gid;
  }
  // Short: the socket's path must fit in 107 bytes.
  cluster->dir_ = MakeSharedTempDir("quillmar-pg");
  // That user has to create the data folder, the log and the socket in here.
  if (cluster->as_other_user_ && ::chown(cluster->dir_.c_str(), cluster->owner_uid_, cluster->owner_gid_) != 0) {
    throw std::runtime_error("cannot hand the folder to PostgreSQL's user");
  }
  const std::string data = (cluster->dir_ / "data").string();
  // No durability: a test cluster never outlives a crash of its machine.
  cluster->RunAsOwner({(cluster->bin_dir_ / "initdb").string(), "-D", data, "-A", "trust", "-U", kSuperuser,
                       "--no-sync", "-E", "UTF8", "--locale=C"});
  cluster->RunAsOwner({(cluster->bin_dir_ / "pg_ctl").string(), "-D", data, "-l", (cluster->dir_ / "log").string(),
                       "-w", "-o",
                       "-k " + cluster->dir_.string() +
                           " -c listen_addresses='' -c fsync=off -c full_page_writes=off -c max_connections=200",
                       "start"});
  // Set only after pg_ctl has waited for the server to be ready, so that the destructor does not
  // try to stop one that failed to start.
  cluster->running_ = true;
  return cluster;
}

PostgresCluster* PostgresCluster::Shared(std::string& out_unavailable) {
  static std::string unavailable;
  // Started by the first call and kept until the program ends. If PostgreSQL is unavailable, the
  // null result and its reason are remembered and given to later callers too; the pointer stays
  // owned here.
  static const std::unique_ptr<PostgresCluster> cluster = Start(unavailable);
  out_unavailable = unavailable;
  return cluster.get();
}

PostgresCluster::~PostgresCluster() {
  try {
    if (running_) {
      // An immediate stop skips the final checkpoint, which is no loss because the data is deleted
      // next.
      RunAsOwner({(bin_dir_ / "pg_ctl").string(), "-D", (dir_ / "data").string(), "-m", "immediate", "-w", "stop"});
    }
  } catch (const std::exception&) {
    // Removing the folder below ends what is left of it.
  }
  std::error_code ignored;
  // The error code keeps a failed removal from throwing out of the destructor.
  fs::remove_all(dir_, ignored);
}

void PostgresCluster::RunAsOwner(const std::vector<std::string>& argv) {
  std::vector<std::string> command;
  if (as_other_user_) {
    command = {"/usr/bin/setpriv", "--reuid=" + std::to_string(owner_uid_), "--regid=" + std::to_string(owner_gid_),
               "--clear-groups", "--"};
  }
  command.insert(command.end(), argv.begin(), argv.end());
  // pg_ctl's server keeps the output pipe open: its log goes to a file, and
  // pg_ctl itself writes little.
  const auto [status, output] = quillmar::testing::RunProgram(command, {}, std::chrono::seconds(60));
  // Names the program that was asked for, even when setpriv ran it.
  if (status != 0) throw std::runtime_error(argv[0] + " failed (" + std::to_string(status) + "):\n" + output);
}

std::string PostgresCluster::Uri(const std::string& name) const {
  // A host that is a folder path makes libpq use the socket in it. The name goes in unescaped, so
  // it must need no URI escaping.
  return "postgresql:///" + name + "?host=" + dir_.string() + "&user=" + kSuperuser;
}

std::string PostgresCluster::NewDatabase(const std::string& name) {
  // CREATE DATABASE needs a connection to an existing database, and initdb always makes
  // "postgres".
  PostgresDatabase admin(Uri("postgres"));
  // The name is the test's own, never outside input.
  admin.Execute(("CREATE DATABASE \"" + name + "\"").c_str());
  return Uri(name);
}

std::string PostgresCluster::NewDatabase() { return NewDatabase("test" + std::to_string(++databases_made_)); }

}  // namespace quillmar::server::testing
