#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace quillmar {

// Secrets (the device's identity, the level server's key) come from the
// system's cryptographic source, never from a seeded generator whose state
// another output could give away. Throws std::runtime_error when the source
// fails.
void SecureRandomBytes(std::span<unsigned char> out);

// count letters drawn uniformly from first to first + 25 ('a' or 'A'), each
// from its own unbiased draw of the cryptographic source: 4.7 bits a letter.
std::string SecureRandomLetters(size_t count, char first);

// Tests: replaces the source (nullptr restores getrandom).
using SecureRandomSource = void (*)(std::span<unsigned char> out);
void SetSecureRandomSourceForTests(SecureRandomSource source);

}  // namespace quillmar
