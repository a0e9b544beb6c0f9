#pragma once

#include <string>
#include <string_view>

namespace quillmar::server {

// The server never keeps or logs a device's identity (the upload's and score
// report's `ident`, the only proof of ownership a device has): it keeps this
// SHA-256 digest of it in hexadecimal instead.
std::string DeviceHash(std::string_view ident);

}  // namespace quillmar::server
