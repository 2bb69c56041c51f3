// SHA-256 digests (Nettle) of texts and files, in lower-case
// hexadecimal: a run's scenario hash and its model libraries' file hashes.
#ifndef CELLSIM_CAMPAIGN_CONTENT_HASH_H
#define CELLSIM_CAMPAIGN_CONTENT_HASH_H

#include <string>
#include <string_view>

namespace cellsim::campaign {

std::string sha256_hex(std::string_view data);

// The digest of a file's bytes; "" when it cannot be read.
std::string file_sha256(const std::string& path);

}  // namespace cellsim::campaign

#endif
