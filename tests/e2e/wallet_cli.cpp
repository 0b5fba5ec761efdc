/*
 * Runs the built vltwallet program under a private HOME and re-derives the contents of the wallet
 * files it writes. The fixture methods start the program and read or place wallet files.
 * OpenWalletIndependently then takes the file text, derives the wallet key if there is an
 * encryption object, opens each private key and recomputes its public key and address. The helpers
 * in the unnamed namespace do the single cryptographic steps. Most problems are recorded as test
 * failures and not thrown, so callers should also check how many keys came back.
 */
#include "wallet_cli.h"

#include <argon2.h>
#include <openssl/evp.h>
#include <secp256k1.h>

#include <memory>

#include "address/address.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "chaincfg/params.h"

namespace vlt::e2e {
namespace {

// Bad hex records a failure and gives an empty vector. The later size checks then turn that into
// an unopened seal or an "invalid" public key.
std::vector<std::uint8_t> Unhex(const std::string& hex) {
  Result<std::vector<std::uint8_t>> bytes = HexDecode(hex);
  EXPECT_TRUE(bytes.has_value()) << hex;
  return bytes.value_or(std::vector<std::uint8_t>{});
}

// Cost, memory, thread count and key length come from the wallet's own encryption object, so
// wallets sealed with different parameters can be opened by the same code.
std::vector<std::uint8_t> Argon2id(const std::string& passphrase, const Json& e) {
  std::vector<std::uint8_t> salt = Unhex(e["salt_hex"].get<std::string>());
  std::vector<std::uint8_t> key(e["key_len"].get<std::uint32_t>());
  int rc = argon2id_hash_raw(e["time"].get<std::uint32_t>(), e["memory_kib"].get<std::uint32_t>(),
                             e["threads"].get<std::uint32_t>(), passphrase.data(), passphrase.size(),
                             salt.data(), salt.size(), key.data(), key.size());
  EXPECT_EQ(rc, ARGON2_OK) << argon2_error_message(rc);
  return key;
}

// AES-256-GCM open of ciphertext||tag; nullopt when the tag does not match.
std::optional<std::vector<std::uint8_t>> OpenSeal(const std::vector<std::uint8_t>& key,
                                                  const std::vector<std::uint8_t>& nonce,
                                                  const std::vector<std::uint8_t>& sealed) {
  // The last 16 bytes are the tag, so anything shorter cannot be a seal. AES-256 reads exactly 32
  // key bytes through a bare pointer, which makes the key size check necessary.
  if (sealed.size() < 16 || key.size() != 32) return std::nullopt;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  const std::size_t n = sealed.size() - 16;
  std::vector<std::uint8_t> plain(n + 16);
  int len = 0, tail = 0;
  // The cipher is chosen first without key or nonce, because the nonce length can only be set on a
  // chosen cipher and must be known before the nonce is passed in.
  EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr);
  EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data());
  EVP_DecryptUpdate(ctx.get(), plain.data(), &len, sealed.data(), static_cast<int>(n));
  // The expected tag must be set before the final call, which does the comparison. The cast is
  // needed because the control function takes a non-const pointer.
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, const_cast<std::uint8_t*>(sealed.data() + n));
  if (EVP_DecryptFinal_ex(ctx.get(), plain.data() + len, &tail) != 1) return std::nullopt;
  // GCM adds no padding. A 48-byte seal has n = 32, so the 48-byte buffer shrinks to the 32 bytes
  // of plaintext.
  plain.resize(static_cast<std::size_t>(len + tail));
  return plain;
}

std::string CompressedPubKeyHex(const std::vector<std::uint8_t>& priv) {
  static secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
  secp256k1_pubkey pub;
  // Key creation fails for zero and for values not below the curve order. The word returned is no
  // hex, so the caller's comparison with the stored public key fails.
  if (priv.size() != 32 || secp256k1_ec_pubkey_create(ctx, &pub, priv.data()) != 1) return "invalid";
  std::uint8_t out[33];
  std::size_t outLen = sizeof out;
  secp256k1_ec_pubkey_serialize(ctx, out, &outLen, &pub, SECP256K1_EC_COMPRESSED);
  return HexEncode(out);
}

// Any name other than the first two selects simnet, a misspelt one included.
const chaincfg::Params& ParamsNamed(const std::string& network) {
  if (network == "mainnet") return chaincfg::MainNetParams();
  if (network == "testnet") return chaincfg::TestNetParams();
  return chaincfg::SimNetParams();
}

}  // namespace

vlt::testing::RunResult WalletCliTest::Run(std::vector<std::string> args,
                                           std::map<std::string, std::string> env) const {
  vlt::testing::RunOptions options;
  options.program = vlt::testing::BinaryPath("vltwallet");
  options.args = std::move(args);
  options.env = std::move(env);
  // emplace does not replace an entry, so a HOME given by the caller wins over the private folder.
  options.env.emplace("HOME", home_.path());
  return vlt::testing::Run(options);
}

std::string WalletCliTest::WalletText(const std::string& network) const {
  // A read error looks the same as a missing file. This lets a test compare the text before and
  // after a command even when there is no wallet.
  return ReadFile(WalletPath(network)).value_or("");
}

void WalletCliTest::InstallWallet(const std::string& dataFile, const std::string& network) const {
  Result<std::string> text = ReadFile(vlt::testing::TestDataPath(dataFile));
  // A failed assertion leaves only this function. The test is marked as failed, but its body
  // carries on.
  ASSERT_TRUE(text.has_value()) << dataFile;
  ASSERT_TRUE(WriteFileAtomic(WalletPath(network), *text).has_value());
}

int WalletCliTest::StartServe(vlt::testing::BackgroundProcess& serve) const {
  const int port = vlt::testing::FreePort();
  vlt::testing::RunOptions options;
  options.program = vlt::testing::BinaryPath("vltwallet");
  options.args = {"serve", "-walletdir", WalletDir(), "-rpc", "http://127.0.0.1:9", "-listen",
                  "127.0.0.1:" + std::to_string(port)};
  options.env = {{"HOME", home_.path()}};
  EXPECT_TRUE(serve.Start(options));
  const bool up = vlt::testing::WaitForPort(port);
  EXPECT_TRUE(up) << serve.Output();
  return up ? port : 0;
}

std::vector<CheckedKey> OpenWalletIndependently(const std::string& walletText, const std::string& passphrase) {
  std::vector<CheckedKey> out;
  // The text must be valid JSON, so the "" that WalletText gives for a missing file cannot be
  // passed here.
  Json w = Json::parse(walletText);
  const chaincfg::Params& params = ParamsNamed(w["network"].get<std::string>());
  // The presence of this object decides the mode for the whole file, and each key is then required
  // to have the matching form and not the other.
  const bool encrypted = w.contains("encryption");
  std::vector<std::uint8_t> walletKey;
  if (encrypted) {
    const Json& e = w["encryption"];
    EXPECT_EQ(e["kdf"], "argon2id");
    EXPECT_EQ(e["cipher"], "aes-256-gcm");
    // Derived once, since Argon2id is slow on purpose, and used for each seal below.
    walletKey = Argon2id(passphrase, e);
  }
  for (const Json& k : w["keys"]) {
    CheckedKey checked{k["label"].get<std::string>(), k["address"].get<std::string>(), ""};
    std::vector<std::uint8_t> priv;
    if (encrypted) {
      EXPECT_FALSE(k.contains("privkey_hex")) << checked.label;
      std::optional<std::vector<std::uint8_t>> opened =
          OpenSeal(walletKey, Unhex(k["nonce_hex"].get<std::string>()), Unhex(k["encrypted_privkey_hex"].get<std::string>()));
      EXPECT_TRUE(opened.has_value()) << "seal of " << checked.label << " does not open";
      // A key that does not open is left out of the result, so the size the tests check drops too.
      if (!opened) continue;
      priv = *opened;
    } else {
      EXPECT_FALSE(k.contains("encrypted_privkey_hex")) << checked.label;
      priv = Unhex(k["privkey_hex"].get<std::string>());
    }
    const std::string pubHex = CompressedPubKeyHex(priv);
    EXPECT_EQ(k["pubkey_hex"].get<std::string>(), pubHex) << checked.label;
    // The address is built from the recomputed public key, not the stored one, so it is tied to
    // the private key itself.
    Result<address::PubKeyAddress> addr = address::AddressFromPubKey(params, Unhex(pubHex));
    EXPECT_TRUE(addr.has_value());
    if (addr) {
      EXPECT_EQ(checked.address, addr->Address) << checked.label;
    }
    checked.privKeyHex = HexEncode(priv);
    out.push_back(std::move(checked));
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // A final line feed adds no empty entry, but an empty line in the middle is kept: "a\n\nb\n"
  // gives "a", "" and "b".
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace vlt::e2e
