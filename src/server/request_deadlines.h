#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace quillmar::server {

// The whole-request deadline: a request (the TLS handshake, its headers and
// its body) must arrive whole within the limit of its connection's opening
// or of the previous answer on it, else its connection is shut. The event
// loop holds a slow sender without a thread, but the sender still takes one
// of the connections its address may have; the deadline gives it back.
//
// Connections are named by the network layer's handle and reached through
// their socket, which the layer closes only after ConnectionClosed.
class RequestDeadlines {
 public:
  using Clock = std::chrono::steady_clock;

  // A limit of zero cuts nothing.
  explicit RequestDeadlines(std::chrono::seconds limit);
  ~RequestDeadlines();
  RequestDeadlines(const RequestDeadlines&) = delete;
  RequestDeadlines& operator=(const RequestDeadlines&) = delete;

  // From the network layer's threads.
  void ConnectionOpened(const void* connection, int socket);
  // The request is whole: no deadline while it is served and answered.
  void RequestArrived(const void* connection);
  // The answer is sent: the next request on the connection starts now.
  void RequestAnswered(const void* connection);
  void ConnectionClosed(const void* connection);
  // Whether the connection was shut for its deadline.
  bool WasCut(const void* connection);

 private:
  struct Watched {
    int socket = -1;
    Clock::time_point deadline;
    bool receiving = true;
    bool cut = false;
  };
  void Watch();

  const Clock::duration limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::unordered_map<const void*, Watched> connections_;
  bool ending_ = false;
  std::thread watcher_;
};

}  // namespace quillmar::server
