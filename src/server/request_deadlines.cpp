#include "server/request_deadlines.h"

#include <sys/socket.h>

namespace quillmar::server {

RequestDeadlines::RequestDeadlines(std::chrono::seconds limit) : limit_(limit) {
  if (limit_ > Clock::duration::zero()) watcher_ = std::thread([this] { Watch(); });
}

RequestDeadlines::~RequestDeadlines() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  if (watcher_.joinable()) watcher_.join();
}

void RequestDeadlines::ConnectionOpened(const void* connection, int socket) {
  std::lock_guard lock(mutex_);
  connections_[connection] = {socket, Clock::now() + limit_, true, false};
}

void RequestDeadlines::RequestArrived(const void* connection) {
  std::lock_guard lock(mutex_);
  if (const auto found = connections_.find(connection); found != connections_.end()) found->second.receiving = false;
}

void RequestDeadlines::RequestAnswered(const void* connection) {
  std::lock_guard lock(mutex_);
  if (const auto found = connections_.find(connection); found != connections_.end() && !found->second.cut) {
    found->second.receiving = true;
    found->second.deadline = Clock::now() + limit_;
  }
}

void RequestDeadlines::ConnectionClosed(const void* connection) {
  std::lock_guard lock(mutex_);
  connections_.erase(connection);
}

bool RequestDeadlines::WasCut(const void* connection) {
  std::lock_guard lock(mutex_);
  const auto found = connections_.find(connection);
  return found != connections_.end() && found->second.cut;
}

void RequestDeadlines::Watch() {
  std::unique_lock lock(mutex_);
  while (!ending_) {
    const Clock::time_point now = Clock::now();
    // A connection opened after this pass has a deadline a whole limit
    // away; a second is the longest a cut comes late.
    Clock::time_point next = now + std::chrono::seconds(1);
    for (auto& [connection, watched] : connections_) {
      if (!watched.receiving) continue;
      if (watched.deadline <= now) {
        // The network layer sees the end of the stream and closes the
        // connection itself, on its own thread.
        ::shutdown(watched.socket, SHUT_RDWR);
        watched.receiving = false;
        watched.cut = true;
      } else if (watched.deadline < next) {
        next = watched.deadline;
      }
    }
    changed_.wait_until(lock, next, [this] { return ending_; });
  }
}

}  // namespace quillmar::server
