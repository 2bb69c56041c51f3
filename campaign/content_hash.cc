#include "campaign/content_hash.h"

#include <fstream>

#include <nettle/sha2.h>

namespace cellsim::campaign {

namespace {

// Nettle's SHA-256 (with the processor's SHA instructions where it has
// them): no library-wide set-up, which a short run would pay at every
// start.
struct Digest {
    sha256_ctx ctx;
    Digest() { sha256_init(&ctx); }
    void update(const void* data, size_t n) { sha256_update(&ctx, n, static_cast<const uint8_t*>(data)); }
    std::string hex() {
        uint8_t md[SHA256_DIGEST_SIZE];
        sha256_digest(&ctx, sizeof md, md);
        static constexpr char digits[] = "0123456789abcdef";
        std::string out;
        for (uint8_t b : md) {
            out += digits[b >> 4];
            out += digits[b & 15];
        }
        return out;
    }
};

}  // namespace

std::string sha256_hex(std::string_view data) {
    Digest d;
    d.update(data.data(), data.size());
    return d.hex();
}

std::string file_sha256(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    Digest d;
    char buf[1 << 16];
    while (in) {
        in.read(buf, sizeof buf);
        if (in.gcount() > 0) d.update(buf, static_cast<size_t>(in.gcount()));
    }
    if (in.bad()) return "";
    return d.hex();
}

}  // namespace cellsim::campaign
