#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quillmar::server::testing {

// A new folder under a temporary folder that every user can pass through
// (the programs that drop root, PostgreSQL and nginx's workers, must reach
// it), the first of /tmp, /var/tmp and /dev/shm that is.
std::filesystem::path MakeSharedTempDir(const std::string& prefix);

// A throwaway PostgreSQL cluster of Debian's postgresql package: made with
// initdb in a temporary folder, reached only on a Unix socket in that folder
// (no TCP port), stopped and removed with the object. PostgreSQL refuses to
// run as root, so under root the cluster belongs to the postgres user (or
// nobody).
class PostgresCluster {
 public:
  // The cluster, or none with the reason (what to install) when PostgreSQL
  // is missing.
  static std::unique_ptr<PostgresCluster> Start(std::string& out_unavailable);
  // One cluster for the whole test program, started on first use and
  // stopped at its exit; none with the reason when PostgreSQL is missing.
  static PostgresCluster* Shared(std::string& out_unavailable);
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  // Makes an empty database and gives its connection string (a
  // postgresql:// URI, as the server's --database takes it).
  std::string NewDatabase(const std::string& name);
  // The same with a name no other database of the cluster has.
  std::string NewDatabase();
  // The connection string of an existing database.
  std::string Uri(const std::string& name) const;
  // A program of the package (pg_dump, psql), run as the cluster's user.
  std::filesystem::path Program(const std::string& name) const { return bin_dir_ / name; }

 private:
  PostgresCluster() = default;
  void RunAsOwner(const std::vector<std::string>& argv);

  std::filesystem::path bin_dir_;
  std::filesystem::path dir_;
  uid_t owner_uid_ = 0;
  gid_t owner_gid_ = 0;
  bool as_other_user_ = false;
  bool running_ = false;
  int databases_made_ = 0;
};

}  // namespace quillmar::server::testing
