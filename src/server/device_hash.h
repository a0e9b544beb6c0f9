#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillmar::server {

// The server never keeps or logs a device's identity (the upload's and score
// report's `ident`, the only proof of ownership a device has). It keeps a
// digest keyed with its own secret instead, so that a copied database gives
// nothing to a search of identities without the key file too.
class DeviceDigester {
 public:
  static constexpr size_t kKeyBytes = 32;
  using Key = std::array<unsigned char, kKeyBytes>;

  explicit DeviceDigester(const Key& key) : key_(key) {}

  // HMAC-SHA-256 under the key of the identity's SHA-256, in hexadecimal.
  std::string Of(std::string_view ident) const;
  // The keyed digest of a digest kept by a server that did not key them
  // (the SHA-256 of the identity in hexadecimal), so its owners stay owners.
  std::string OfUnkeyed(std::string_view unkeyed_digest) const;

 private:
  Key key_;
};

// The SHA-256 of an identity in hexadecimal: what a server kept before its
// digests were keyed.
std::string UnkeyedDeviceDigest(std::string_view ident);

// The key file of a data directory, "device-key" (owner-only).
std::filesystem::path DeviceKeyFile(const std::filesystem::path& data_dir);

// Reads the key file, or makes it from the system's cryptographic source
// when it is missing and may be made (a new database, or one whose digests
// were never keyed). Throws std::runtime_error when the key is missing but
// the database's digests need it, or the file is damaged: a new key would
// take every Workshop level from its owner.
DeviceDigester LoadOrMakeDeviceKey(const std::filesystem::path& data_dir, bool database_needs_key);

}  // namespace quillmar::server
