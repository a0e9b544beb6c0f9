#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillmar::server {

// The threads that run request handlers, apart from the network's event
// loop: a handler that waits (for the database's write lock, say) holds up
// its own request only, never the connections around it.
class RequestWorkers {
 public:
  explicit RequestWorkers(size_t threads);
  // Runs every job already posted, then ends the threads.
  ~RequestWorkers();
  RequestWorkers(const RequestWorkers&) = delete;
  RequestWorkers& operator=(const RequestWorkers&) = delete;

  // Runs `job` on the next free thread; jobs start in the order posted.
  void Post(std::function<void()> job);

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> jobs_;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace quillmar::server
