/*
 * Each address has a bucket whose tokens are brought up to date when it is used, so no timer is
 * needed.
 */
#include "server/rate_limiter.h"

#include <algorithm>

namespace quillmar::server {

double RateLimiter::Refilled(const Bucket& bucket, Clock::time_point now) const {
  const double elapsed = std::chrono::duration<double>(now - bucket.updated).count();
  // With 60 allowed per minute this is one token a second: an empty bucket holds 30 after 30
  // seconds.
  const double per_second = static_cast<double>(allowed_) / std::chrono::duration<double>(period_).count();
  return std::min(static_cast<double>(allowed_), bucket.tokens + elapsed * per_second);
}

bool RateLimiter::Take(std::string_view address, Clock::time_point now) {
  if (allowed_ <= 0) return true;
  std::lock_guard lock(mutex_);
  if (now - last_sweep_ > period_) {
    // Forgetting a full bucket changes nothing, since the address would start with a full one
    // again.
    std::erase_if(buckets_, [&](const auto& entry) { return Refilled(entry.second, now) >= static_cast<double>(allowed_); });
    last_sweep_ = now;
  }
  auto [it, added] = buckets_.try_emplace(std::string(address), Bucket{static_cast<double>(allowed_), now});
  Bucket& bucket = it->second;
  bucket.tokens = Refilled(bucket, now);
  bucket.updated = now;
  if (bucket.tokens < 1) return false;
  bucket.tokens -= 1;
  return true;
}

}  // namespace quillmar::server
