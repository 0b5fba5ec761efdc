// Wallet creation and keys: making a new wallet file with its first key,
// making and importing keys, and reading private keys back.
//
// Every address stands for one independent secp256k1 key (no seed, no
// derivation path). A private key is a scalar in [1, n-1] stored as 32
// big-endian bytes; the public key is its 33-byte compressed form; the
// address is the pay-to-pubkey-hash address of that public key.
//
// The key operations themselves are methods of `Wallet` (declared in
// wallet_file.h, defined in keys.cpp); private keys are read through a
// `KeyOpener` (key_opener.h). Not thread-safe: a wallet record belongs to
// one operation.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "chaincfg/params.h"
#include "wallet/secret_bytes.h"
#include "wallet/wallet_file.h"

namespace vlt::wallet {

// Makes a new wallet file at `path` holding one key labelled "default". A
// non-empty passphrase (at least 8 characters, no white space at either end)
// makes an encrypted wallet.
// Fails with "wallet already exists at %s" when anything exists at the path
// (which is left untouched); nothing is written before every check passed.
// Returns the record that was saved.
[[nodiscard]] Result<Wallet> create(const std::string& path, const chaincfg::Params& params,
                                    std::string_view passphrase);

// Checks that a stored key is one the wallet could have made: its address is
// the pay-to-pubkey-hash address of its public key on `params` and, in an
// unencrypted wallet, its public key is the compressed public key of its
// private key (a sealed key cannot be checked without the passphrase).
// Fails with "public key: %w" for a public key that is not hex or not of a
// key's form, "address %q does not follow from its public key", "private
// key is missing", "private key: %w" for a private key that is not hex or
// not a valid scalar, and "public key does not follow from its private key".
// The messages do not name the key; callers add that.
[[nodiscard]] Status CheckKeyDerivation(const chaincfg::Params& params, const Wallet& wallet, const Key& key);

// 32 bytes from the system's secure random source, reduced modulo the curve
// order, drawn again while zero.
[[nodiscard]] Result<SecretBytes> newPrivateKey();

}  // namespace vlt::wallet
