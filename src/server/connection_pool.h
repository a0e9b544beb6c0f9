#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "server/database.h"

namespace quillmar::server {

// Connections to one database, each used by one request at a time. A
// request borrows one for its whole transaction; a new connection is opened
// when all are busy, so there are never more than requests at once.
class ConnectionPool {
 public:
  using Connect = std::function<std::unique_ptr<Database>()>;
  explicit ConnectionPool(Connect connect) : connect_(std::move(connect)) {}

  class Lease {
   public:
    Lease(ConnectionPool& pool, std::unique_ptr<Database> db) : pool_(pool), db_(std::move(db)) {}
    ~Lease() { pool_.Return(std::move(db_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Database& operator*() const { return *db_; }
    Database* operator->() const { return db_.get(); }

   private:
    ConnectionPool& pool_;
    std::unique_ptr<Database> db_;
  };

  Lease Acquire();

 private:
  void Return(std::unique_ptr<Database> db);

  const Connect connect_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Database>> idle_;
};

}  // namespace quillmar::server
