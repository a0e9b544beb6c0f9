#include "server/connection_pool.h"

namespace quillmar::server {

ConnectionPool::Lease ConnectionPool::Acquire() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      std::unique_ptr<Database> db = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(db));
    }
  }
  return Lease(*this, connect_());
}

void ConnectionPool::Return(std::unique_ptr<Database> db) {
  // A broken connection is closed; the next request opens a new one.
  if (!db || !db->Usable()) return;
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(db));
}

}  // namespace quillmar::server
