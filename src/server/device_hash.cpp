/*
 * Derives a device's digest in two steps, the SHA-256 of the identity and then an HMAC of that
 * digest's hexadecimal text, and keeps the HMAC key in a file of the data directory. Because the
 * second step needs only the first one's text, a digest made without a key can be converted
 * without knowing the identity. Digests match only under the same key, so the key file has to last
 * as long as they do.
 */
#include "server/device_hash.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

#include "levels/safe_file.h"
#include "levels/secure_random.h"

namespace quillmar::server {
namespace {

constexpr char kHex[] = "0123456789abcdef";

std::string Hex(const unsigned char* bytes, size_t length) {
  std::string hex;
  hex.reserve(2 * length);
  for (size_t i = 0; i < length; ++i) {
    hex += kHex[bytes[i] >> 4];
    hex += kHex[bytes[i] & 15];
  }
  return hex;
}

// Takes exactly 64 digits, ignoring line ends after them. On false, `out` may be partly written.
bool ParseHexKey(std::string text, DeviceDigester::Key& out) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.size() != 2 * out.size()) return false;
  for (size_t i = 0; i < out.size(); ++i) {
    // A character outside kHex gives npos, which the cast turns into -1; that includes upper-case
    // digits. "1f" gives 1 * 16 + 15 = 31.
    const auto nibble = [&](char c) { return static_cast<int>(std::string_view(kHex).find(c)); };
    const int high = nibble(text[2 * i]);
    const int low = nibble(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return true;
}

}  // namespace

std::string UnkeyedDeviceDigest(std::string_view ident) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(ident.data(), ident.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  return Hex(digest, length);
}

std::string DeviceDigester::Of(std::string_view ident) const { return OfUnkeyed(UnkeyedDeviceDigest(ident)); }

// The HMAC runs over the digest's characters, not the bytes they stand for, so the same digest in
// upper case would give another result.
std::string DeviceDigester::OfUnkeyed(std::string_view unkeyed_digest) const {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()),
           reinterpret_cast<const unsigned char*>(unkeyed_digest.data()), unkeyed_digest.size(), digest,
           &length) == nullptr) {
    throw std::runtime_error("HMAC-SHA-256 is not available");
  }
  return Hex(digest, length);
}

std::filesystem::path DeviceKeyFile(const std::filesystem::path& data_dir) { return data_dir / "device-key"; }

DeviceDigester LoadOrMakeDeviceKey(const std::filesystem::path& data_dir, bool database_needs_key) {
  const std::filesystem::path file = DeviceKeyFile(data_dir);
  DeviceDigester::Key key{};
  if (FileExists(file)) {
    std::string text;
    if (auto problem = ReadWholeFile(file, text)) throw std::runtime_error(file.string() + " " + *problem);
    if (!ParseHexKey(text, key)) {
      throw std::runtime_error(file.string() + " is not a key of " + std::to_string(2 * key.size()) +
                               " hexadecimal digits; restore it from a backup");
    }
    // Done at each load, since a file put back from a backup may have wider permissions.
    RestrictToOwner(file);
    return DeviceDigester(key);
  }
  if (database_needs_key) {
    throw std::runtime_error(file.string() +
                             " is missing, and the database's device digests were made with it: restore it from "
                             "the backup of this data directory (a new key would take every Workshop level from "
                             "its owner)");
  }
  SecureRandomBytes(key);
  // The key is saved before it is handed out: digests made with an unsaved key could not be
  // matched after a restart.
  if (auto problem = WriteFileSafely(file, Hex(key.data(), key.size()) + "\n", FileAccess::OwnerOnly)) {
    throw std::runtime_error("cannot save the device key: " + *problem);
  }
  return DeviceDigester(key);
}

}  // namespace quillmar::server
