#include "txscript/keys.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <openssl/rand.h>
#include <secp256k1.h>

#include "address/address.h"
#include "base/secrets.h"
#include "base/text.h"

namespace vlt::txscript {
namespace {

// The group order n, big-endian.
constexpr PrivateKey kCurveOrder = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                    0xff, 0xff, 0xff, 0xff, 0xfe, 0xba, 0xae, 0xdc, 0xe6, 0xaf, 0x48,
                                    0xa0, 0x3b, 0xbf, 0xd2, 0x5e, 0x8c, 0xd0, 0x36, 0x41, 0x41};

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "secp256k1: %s\n", what);
  std::abort();
}

// Created once and randomised before any other thread can see it; after
// that it is only passed as const, which the library guarantees is safe for
// concurrent use. It lives as long as the process.
const secp256k1_context* context() {
  static const secp256k1_context* ctx = [] {
    secp256k1_context* c = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    if (c == nullptr) die("cannot create context");
    unsigned char seed[32];
    if (RAND_bytes(seed, sizeof seed) != 1) die("no randomness to blind the context");
    if (secp256k1_context_randomize(c, seed) != 1) die("cannot randomise context");
    SecureWipe(seed, sizeof seed);
    return c;
  }();
  return ctx;
}

Status checkPrivateKey(std::span<const std::uint8_t> privKey) {
  if (privKey.size() != kPrivateKeySize) return Fail("private key must be 32 bytes");
  if (secp256k1_ec_seckey_verify(context(), privKey.data()) != 1) {
    return Fail("private key is not a valid secp256k1 scalar");
  }
  return Ok();
}

}  // namespace

PrivateKey ReducePrivateKey(std::span<const std::uint8_t, kPrivateKeySize> bytes) {
  PrivateKey out;
  std::copy(bytes.begin(), bytes.end(), out.begin());
  if (std::lexicographical_compare(out.begin(), out.end(), kCurveOrder.begin(), kCurveOrder.end())) return out;
  // out >= n: subtract n once, byte by byte from the least significant end.
  int borrow = 0;
  for (std::size_t i = kPrivateKeySize; i-- > 0;) {
    int d = int{out[i]} - int{kCurveOrder[i]} - borrow;
    borrow = d < 0 ? 1 : 0;
    out[i] = static_cast<std::uint8_t>(d + (borrow << 8));
  }
  return out;
}

bool IsValidPrivateKey(std::span<const std::uint8_t> privKey) { return checkPrivateKey(privKey).has_value(); }

Result<CompressedPubKey> PubKeyFromPrivKey(std::span<const std::uint8_t> privKey) {
  if (auto st = checkPrivateKey(privKey); !st) return Fail(st.error());
  secp256k1_pubkey pub;
  if (secp256k1_ec_pubkey_create(context(), &pub, privKey.data()) != 1) {
    return Fail("private key is not a valid secp256k1 scalar");
  }
  CompressedPubKey out{};
  std::size_t len = out.size();
  secp256k1_ec_pubkey_serialize(context(), out.data(), &len, &pub, SECP256K1_EC_COMPRESSED);
  return out;
}

Result<std::vector<std::uint8_t>> SignDigestDER(const wire::Hash& digest, std::span<const std::uint8_t> privKey) {
  if (auto st = checkPrivateKey(privKey); !st) return Fail(st.error());
  secp256k1_ecdsa_signature sig;
  // A null nonce function selects RFC 6979 (HMAC-SHA256) without extra data;
  // the library retries with the next candidate if one gives R or S of zero
  // and always produces S in the lower half.
  if (secp256k1_ecdsa_sign(context(), &sig, digest.bytes.data(), privKey.data(), nullptr, nullptr) != 1) {
    return Fail("private key is not a valid secp256k1 scalar");
  }
  std::vector<std::uint8_t> der(72);
  std::size_t len = der.size();
  secp256k1_ecdsa_signature_serialize_der(context(), der.data(), &len, &sig);
  der.resize(len);
  return der;
}

Status VerifySignature(const wire::Hash& digest, std::span<const std::uint8_t> derSig,
                       std::span<const std::uint8_t> pubKey) {
  secp256k1_pubkey pub;
  if (!address::validatePubKey(pubKey) ||
      secp256k1_ec_pubkey_parse(context(), &pub, pubKey.data(), pubKey.size()) != 1) {
    return Fail("malformed public key");
  }

  secp256k1_ecdsa_signature sig;
  if (derSig.empty() || secp256k1_ecdsa_signature_parse_der(context(), &sig, derSig.data(), derSig.size()) != 1) {
    return Fail("malformed DER signature");
  }
  // Re-encoding must give back the same bytes: this refuses every
  // non-minimal or otherwise non-canonical encoding, which would give one
  // signature several byte forms.
  unsigned char canonical[72];
  std::size_t len = sizeof canonical;
  secp256k1_ecdsa_signature_serialize_der(context(), canonical, &len, &sig);
  if (len != derSig.size() || !std::equal(derSig.begin(), derSig.end(), canonical)) {
    return Fail("malformed DER signature");
  }
  // normalize reports whether S was in the upper half; the library's verify
  // would refuse such a signature anyway, but this names the reason.
  if (secp256k1_ecdsa_signature_normalize(context(), nullptr, &sig) == 1) {
    return Fail("signature has high S value");
  }
  if (secp256k1_ecdsa_verify(context(), &sig, digest.bytes.data(), &pub) != 1) {
    return Fail("signature verification failed");
  }
  return Ok();
}

}  // namespace vlt::txscript
