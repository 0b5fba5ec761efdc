#include "address/hash160.h"

#include <cstdio>
#include <cstdlib>

#include <openssl/evp.h>

namespace vlt::address {
namespace {

// Fetched once: implicit fetching by name on every call is measurably slow
// in OpenSSL 3, and the objects are immutable and shareable across threads.
const EVP_MD* fetchDigest(const char* name) {
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  if (md == nullptr) {
    std::fprintf(stderr, "openssl: digest %s is not available\n", name);
    std::abort();
  }
  return md;
}

const EVP_MD* sha256() {
  static const EVP_MD* md = fetchDigest("SHA256");
  return md;
}

const EVP_MD* ripemd160() {
  static const EVP_MD* md = fetchDigest("RIPEMD160");
  return md;
}

// The one boundary to OpenSSL's digests. A failure here cannot come from the
// input; it means the library is unusable, so the program stops.
void digest(const EVP_MD* md, std::span<const std::uint8_t> data, std::uint8_t* out, unsigned want) {
  unsigned len = 0;
  if (EVP_Digest(data.data(), data.size(), out, &len, md, nullptr) != 1 || len != want) {
    std::fprintf(stderr, "openssl: %s digest failed\n", EVP_MD_get0_name(md));
    std::abort();
  }
}

}  // namespace

Hash160Bytes Hash160(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 32> sha{};
  digest(sha256(), data, sha.data(), 32);
  Hash160Bytes out{};
  digest(ripemd160(), sha, out.data(), kHash160Size);
  return out;
}

std::array<std::uint8_t, 4> Checksum(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 32> first{};
  digest(sha256(), data, first.data(), 32);
  std::array<std::uint8_t, 32> second{};
  digest(sha256(), first, second.data(), 32);
  return {second[0], second[1], second[2], second[3]};
}

}  // namespace vlt::address
