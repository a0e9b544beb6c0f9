/*
 * Fills buffers with bytes from the kernel's getrandom, or from a source that a test has
 * installed, and turns such bytes into letters. The letters are drawn through SecureRandomBytes,
 * so a test source steers them too.
 */
#include "levels/secure_random.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace quillmar {
namespace {

std::atomic<SecureRandomSource> test_source{nullptr};

void FromGetrandom(std::span<unsigned char> out) {
  while (!out.empty()) {
    const ssize_t got = ::getrandom(out.data(), out.size(), 0);
    if (got < 0) {
      // A signal may interrupt the call before it gives bytes; that is no failure.
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("the system's random source failed: ") + std::strerror(errno));
    }
    // getrandom may give fewer bytes than asked, so the loop goes on with the unfilled tail.
    out = out.subspan(static_cast<size_t>(got));
  }
}

}  // namespace

void SecureRandomBytes(std::span<unsigned char> out) {
  if (const SecureRandomSource source = test_source.load()) return source(out);
  FromGetrandom(out);
}

std::string SecureRandomLetters(size_t count, char first) {
  // Bytes of 234 and above are drawn again: 234 = 9 * 26, so every letter
  // keeps the same chance.
  constexpr unsigned kUnbiased = 234;
  std::string letters;
  std::vector<unsigned char> bytes(count + 8);
  while (letters.size() < count) {
    SecureRandomBytes(bytes);
    for (unsigned char byte : bytes) {
      if (byte >= kUnbiased || letters.size() == count) continue;
      // With 'a' as first, byte 27 gives 27 % 26 = 1, a 'b'.
      letters += static_cast<char>(first + byte % 26);
    }
  }
  return letters;
}

void SetSecureRandomSourceForTests(SecureRandomSource source) { test_source.store(source); }

}  // namespace quillmar
