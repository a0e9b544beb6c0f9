#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quillmar::server {

// At most `allowed` events per `period` for each network address, with a
// burst of the same size: a token bucket per address that refills evenly.
// Addresses whose bucket is full again are forgotten, so the table holds
// only the addresses active in the last period. Safe from many threads.
class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // allowed 0: no limit.
  RateLimiter(long allowed, Clock::duration period) : allowed_(allowed), period_(period) {}

  // Takes one event for the address; false when its allowance is used up.
  bool Take(std::string_view address, Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double tokens;
    Clock::time_point updated;
  };
  double Refilled(const Bucket& bucket, Clock::time_point now) const;

  const long allowed_;
  const Clock::duration period_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  Clock::time_point last_sweep_{};
};

}  // namespace quillmar::server
