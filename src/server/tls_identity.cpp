/*
 * Provides the server's TLS key and self-signed certificate, reusing the pair on disk or making
 * one. A new pair is built wholly in memory, written to temporary files beside the final ones and
 * then renamed into place, so a failed write does not leave a partial file under a final name.
 * Each checked failure throws through one helper, and owning pointers release the OpenSSL objects
 * and files they hold on the way out.
 */
#include "server/tls_identity.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace quillmar::server {
namespace {

// A pinned certificate is replaced by hand, so it lasts: ten years.
constexpr long kValiditySeconds = 10L * 366 * 24 * 3600;

struct OpenSslDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  void operator()(X509* cert) const { X509_free(cert); }
  void operator()(FILE* file) const { std::fclose(file); }
};

void Check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error("cannot make the server's certificate: " + what);
}

bool IsAddress(const std::string& name) {
  return name.find_first_not_of("0123456789.") == std::string::npos || name.find(':') != std::string::npos;
}

std::string SubjectAltNames(const std::vector<std::string>& extra_names) {
  std::string names = "DNS:localhost,IP:127.0.0.1,IP:::1";
  for (const std::string& name : extra_names) {
    // The names come from the command line; a comma would start another entry.
    Check(!name.empty() && name.find_first_of(", \t\r\n") == std::string::npos, "bad host name \"" + name + "\"");
    names += (IsAddress(name) ? ",IP:" : ",DNS:") + name;
  }
  return names;
}

void AddExtension(X509* cert, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The certificate is both issuer and subject, as it signs itself.
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  Check(extension != nullptr, "extension " + value);
  const bool added = X509_add_ext(cert, extension, -1) == 1;
  // X509_add_ext stores a copy, so this one is freed either way, and before the check can throw.
  X509_EXTENSION_free(extension);
  Check(added, "extension " + value);
}

std::unique_ptr<X509, OpenSslDeleter> MakeCertificate(EVP_PKEY* key, const std::vector<std::string>& extra_names) {
  std::unique_ptr<X509, OpenSslDeleter> cert(X509_new());
  Check(cert != nullptr, "X509_new");
  // Versions count from zero: 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  // A random serial: a regenerated certificate must not look like the old one.
  unsigned char serial_bytes[16];
  std::unique_ptr<FILE, OpenSslDeleter> urandom(std::fopen("/dev/urandom", "rb"));
  Check(urandom && std::fread(serial_bytes, 1, sizeof serial_bytes, urandom.get()) == sizeof serial_bytes,
        "random serial");
  // Clearing the top bit keeps the number within 16 bytes as a positive DER integer; a first byte
  // of 0xff becomes 0x7f.
  serial_bytes[0] &= 0x7f;
  BIGNUM* serial = BN_bin2bn(serial_bytes, sizeof serial_bytes, nullptr);
  Check(serial != nullptr && BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get())) != nullptr, "serial");
  BN_free(serial);
  // Both offsets count from now. Starting an hour back tolerates clients whose clocks run slightly
  // behind.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValiditySeconds);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("quillmar-server"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1,
                             0);
  X509_set_issuer_name(cert.get(), name);
  AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
  AddExtension(cert.get(), NID_ext_key_usage, "serverAuth");
  AddExtension(cert.get(), NID_subject_alt_name, SubjectAltNames(extra_names));
  // Signing comes last because the signature covers every field and extension set above.
  Check(X509_sign(cert.get(), key, EVP_sha256()) > 0, "signature");
  return cert;
}

// Opens a new file that only its owner may read (the private key).
std::unique_ptr<FILE, OpenSslDeleter> CreatePrivateFile(const std::filesystem::path& path) {
  // O_EXCL refuses an existing file, whose wider permissions would otherwise survive; the mode
  // applies from creation, so the key is at no moment readable by others.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  Check(fd >= 0, "cannot create " + path.string());
  std::unique_ptr<FILE, OpenSslDeleter> file(::fdopen(fd, "w"));
  // A failed fdopen leaves the descriptor with the caller; after success the FILE owns it.
  if (!file) ::close(fd);
  Check(file != nullptr, "cannot write " + path.string());
  return file;
}

}  // namespace

TlsIdentity EnsureSelfSignedIdentity(const std::filesystem::path& data_dir,
                                     const std::vector<std::string>& extra_names) {
  const std::filesystem::path dir = data_dir / "tls";
  TlsIdentity identity{dir / "certificate.pem", dir / "private-key.pem", false};
  const bool has_cert = std::filesystem::exists(identity.certificate_file);
  const bool has_key = std::filesystem::exists(identity.key_file);
  // Existing files are returned unread, so changed extra_names have no effect until both files are
  // removed.
  if (has_cert && has_key) return identity;
  // Half an identity is not replaced silently: a game may pin the certificate.
  Check(!has_cert && !has_key, "only one of " + identity.certificate_file.string() + " and " +
                                   identity.key_file.string() + " exists; remove it to make a new pair");
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all);

  std::unique_ptr<EVP_PKEY, OpenSslDeleter> key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key");
  const std::unique_ptr<X509, OpenSslDeleter> cert = MakeCertificate(key.get(), extra_names);

  // The key first, the certificate last: a certificate on disk means a
  // complete pair.
  const std::filesystem::path key_temp = identity.key_file.string() + "~";
  const std::filesystem::path cert_temp = identity.certificate_file.string() + "~";
  // Leftovers of an interrupted start would make the exclusive create fail; removing a missing
  // file is no error.
  std::filesystem::remove(key_temp);
  std::filesystem::remove(cert_temp);
  {
    auto file = CreatePrivateFile(key_temp);
    Check(PEM_write_PrivateKey(file.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1, "key file");
    // Flushing brings out write errors such as a full disk, which the deleter's fclose would drop.
    Check(std::fflush(file.get()) == 0, "key file");
  }
  {
    std::unique_ptr<FILE, OpenSslDeleter> file(std::fopen(cert_temp.c_str(), "w"));
    Check(file && PEM_write_X509(file.get(), cert.get()) == 1 && std::fflush(file.get()) == 0, "certificate file");
  }
  std::filesystem::rename(key_temp, identity.key_file);
  std::filesystem::rename(cert_temp, identity.certificate_file);
  identity.generated_now = true;
  return identity;
}

}  // namespace quillmar::server
