#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillmar::server {

// The certificate and private key the server presents.
struct TlsIdentity {
  std::filesystem::path certificate_file;  // PEM, may hold a chain
  std::filesystem::path key_file;          // PEM
  bool generated_now = false;              // made by this start
};

// The self-signed identity kept in data_dir ("tls/certificate.pem" and
// "tls/private-key.pem", the key readable by its owner only), made on the
// first start. It names localhost, 127.0.0.1, ::1 and the given host names
// or addresses, and is its own authority: a game trusts this server by
// pinning the certificate file. Throws std::runtime_error on failure.
TlsIdentity EnsureSelfSignedIdentity(const std::filesystem::path& data_dir,
                                     const std::vector<std::string>& extra_names);

}  // namespace quillmar::server
