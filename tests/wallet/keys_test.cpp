/*
 * Tests the life of wallet keys: creating a wallet file, adding and importing keys, reading
 * private keys back and checking that a stored record is consistent. Expected addresses and public
 * keys are recomputed from the private key with the chain primitives, not with wallet code. Most
 * tests start from a clear mainnet fixture or a sealed testnet one, which also lets them provoke
 * network mismatches. Refused calls are checked for their exact message and, where a copy was
 * taken before, for leaving the wallet unchanged. The last test covers the copy and move rules of
 * SecretBytes, the buffer that carries raw keys.
 */
#include "wallet/keys.h"

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "address/address.h"
#include "base/files.h"
#include "base/text.h"
#include "store_fixture.h"
#include "txscript/keys.h"
#include "wallet/encryption.h"

namespace vlt::wallet {
namespace {

using testfixture::EncryptedFixtureSecrets;
using testfixture::LoadFixture;

const chaincfg::Params& Mainnet() { return chaincfg::MainNetParams(); }
const chaincfg::Params& Testnet() { return chaincfg::TestNetParams(); }

// The curve order n of secp256k1.
const std::string kOrderHex = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";
// Importing reduces a value modulo n, so this one stands for 2, the first key of the plain
// fixture, without matching its stored text.
const std::string kOrderPlus2Hex = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364143";
// Reduces to 3, which neither fixture holds, so it can be imported.
const std::string kOrderPlus3Hex = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364144";
const std::string kThreeHex = "0000000000000000000000000000000000000000000000000000000000000003";

// The address and public key of a private key, computed by the chain
// primitives alone.
struct Expected {
  std::string address;
  std::string pubKeyHex;
};
// Goes from private key to compressed public key to address. The parameters matter only for the
// last step: one key has a different address on each network. The hex must be a valid private key,
// since the results are used directly.
Expected ExpectedFor(const chaincfg::Params& params, std::string_view privHex) {
  std::vector<std::uint8_t> priv = *HexDecode(privHex);
  Result<txscript::CompressedPubKey> pub = txscript::PubKeyFromPrivKey(priv);
  EXPECT_TRUE(pub.has_value());
  Result<address::PubKeyAddress> addr = address::AddressFromPubKey(params, *pub);
  EXPECT_TRUE(addr.has_value());
  return {addr->Address, HexEncode(*pub)};
}

// A key record matches its private key.
void ExpectConsistent(const chaincfg::Params& params, const Key& k, const std::string& privHex) {
  // The private key is passed separately because a sealed record does not contain it. Callers with
  // an encrypted wallet open the key first and pass the result.
  Expected e = ExpectedFor(params, privHex);
  EXPECT_EQ(k.Address, e.address);
  EXPECT_EQ(k.PubKeyHex, e.pubKeyHex);
}

TEST(NewPrivateKeyTest, DrawsValidDistinctKeys) {
  Result<SecretBytes> a = newPrivateKey();
  Result<SecretBytes> b = newPrivateKey();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 32u);
  // A valid key is neither zero nor as large as the curve order, so 32 random bytes alone would
  // not be enough of a guarantee.
  EXPECT_TRUE(txscript::IsValidPrivateKey(a->span()));
  EXPECT_NE(*a, *b);
}

TEST(CreateTest, UnencryptedWalletHasOneDefaultKeyInTheClear) {
  vlt::testing::TempDir dir;
  const std::string path = dir.Join("new/testnet/wallet.json");  // folders do not exist yet
  Result<Wallet> w = create(path, Testnet(), "");
  ASSERT_TRUE(w.has_value()) << w.error().message();
  // The wallet returned to the caller and the one written to disk must be equal, including the new
  // key.
  EXPECT_EQ(*Load(path), *w);
  const std::string text = *ReadFile(path);
  // Looks at the raw text because a loaded wallet cannot show whether an empty field was left out
  // of the file or written without a value.
  EXPECT_EQ(text.find("\"encryption\""), std::string::npos);
  EXPECT_EQ(text.find("\"encrypted_privkey_hex\""), std::string::npos);
  EXPECT_EQ(text.find("\"nonce_hex\""), std::string::npos);
  EXPECT_EQ(w->Version, 1);
  EXPECT_EQ(w->Network, "testnet");
  ASSERT_EQ(w->KeyList().size(), 1u);
  const Key& k = w->KeyList()[0];
  EXPECT_EQ(k.Label, "default");
  EXPECT_EQ(k.PrivKeyHex.size(), 64u);
  ExpectConsistent(Testnet(), k, k.PrivKeyHex);
  // The key is made no earlier than the wallet. Equal times are allowed, since both can fall
  // within the same clock reading.
  EXPECT_GE(k.CreatedAt, w->CreatedAt);
}

TEST(CreateTest, EncryptedWalletSealsTheDefaultKey) {
  vlt::testing::TempDir dir;
  const std::string path = dir.Join("mainnet/wallet.json");
  Result<Wallet> w = create(path, Mainnet(), "eight chars");
  ASSERT_TRUE(w.has_value()) << w.error().message();
  EXPECT_EQ(*Load(path), *w);
  ASSERT_TRUE(w->IsEncrypted());
  EXPECT_EQ(w->Encryption->KDF, "argon2id");
  EXPECT_EQ(w->Encryption->Threads, 4);
  const Key& k = w->KeyList()[0];
  EXPECT_EQ(k.PrivKeyHex, "");
  EXPECT_EQ(k.EncryptedPrivKeyHex.size(), 96u);
  // Opens the key through the wallet, so the next check proves that the sealed secret really
  // belongs to the recorded address and public key.
  Result<std::string> priv = w->PrivateKeyHex(k, "eight chars");
  ASSERT_TRUE(priv.has_value());
  ExpectConsistent(Mainnet(), k, *priv);
}

TEST(CreateTest, RefusalsLeaveNoFileOrTheOldOne) {
  vlt::testing::TempDir dir;
  const std::string path = dir.Join("simnet/wallet.json");
  Result<Wallet> shortPass = create(path, chaincfg::SimNetParams(), "1234567");
  ASSERT_FALSE(shortPass.has_value());
  EXPECT_EQ(shortPass.error().message(), "passphrase must be at least 8 characters");
  // A refused passphrase must leave no file behind, or a second attempt with a better one would
  // fail because the wallet already exists.
  EXPECT_FALSE(PathExists(path));
  Result<Wallet> blankEdged = create(path, chaincfg::SimNetParams(), "  password1  ");
  ASSERT_FALSE(blankEdged.has_value());
  EXPECT_EQ(blankEdged.error().message(), "passphrase must not begin or end with white space");
  EXPECT_FALSE(PathExists(path));

  // The existing file is deliberately not a wallet. The refusal depends on the path being taken,
  // not on its content, and the file must survive untouched because it may hold keys.
  ASSERT_TRUE(WriteFileAtomic(path, "not a wallet").has_value());
  Result<Wallet> again = create(path, chaincfg::SimNetParams(), "");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(), "wallet already exists at " + path);
  EXPECT_EQ(*ReadFile(path), "not a wallet");

  // A look-up that fails for another reason than absence is reported as is.
  const std::string underFile = dir.Join("simnet/wallet.json/wallet.json");
  Result<Wallet> blocked = create(underFile, chaincfg::SimNetParams(), "");
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().message(), "stat " + underFile + ": not a directory");
}

// An empty label becomes "key-" and the number of keys after the addition. The fixture has two
// keys, so the first new one is "key-3" although that label is already taken. The named key is the
// fourth and still counts, so the last becomes "key-5". Labels are therefore not unique.
TEST(AddKeyTest, EmptyLabelCountsKeysWhateverTheirLabels) {
  Wallet w = LoadFixture(testfixture::kPlainFixture);
  (*w.Keys)[0].Label = "key-3";
  ASSERT_TRUE(w.AddKey(Mainnet(), "").has_value());
  ASSERT_TRUE(w.AddKey(Mainnet(), "named").has_value());
  ASSERT_TRUE(w.AddKey(Mainnet(), "").has_value());
  ASSERT_EQ(w.KeyList().size(), 5u);
  EXPECT_EQ(w.KeyList()[2].Label, "key-3");
  EXPECT_EQ(w.KeyList()[3].Label, "named");
  EXPECT_EQ(w.KeyList()[4].Label, "key-5");
  // Starts at index 2 to cover just the three keys added here.
  for (std::size_t i = 2; i < 5; ++i) ExpectConsistent(Mainnet(), w.KeyList()[i], w.KeyList()[i].PrivKeyHex);
}

TEST(AddKeyTest, NetworkMustMatchUnlessTheWalletNamesNone) {
  Wallet w = LoadFixture(testfixture::kEncryptedFixture);  // testnet
  const Wallet before = w;
  // The passphrase is correct, so the network is the only ground for refusing.
  Status st = w.AddKeyWithPassphrase(Mainnet(), "", EncryptedFixtureSecrets().passphrase);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "wallet network \"testnet\" does not match params \"mainnet\"");
  EXPECT_EQ(w, before);

  // A default-constructed wallet names no network and takes keys for either one. The leading
  // letter of the address, T for testnet and P for mainnet, shows that each key followed the
  // parameters of its own call.
  Wallet anyNetwork;
  ASSERT_TRUE(anyNetwork.AddKey(Testnet(), "t").has_value());
  ASSERT_TRUE(anyNetwork.AddKey(Mainnet(), "m").has_value());
  EXPECT_EQ(anyNetwork.KeyList()[1].Address[0], 'P');
  EXPECT_EQ(anyNetwork.KeyList()[0].Address[0], 'T');
}

TEST(AddKeyTest, PassphraseIsIgnoredByAnUnencryptedWallet) {
  Wallet w = LoadFixture(testfixture::kPlainFixture);
  ASSERT_TRUE(w.AddKeyWithPassphrase(Mainnet(), "x", "some passphrase").has_value());
  // The passphrase must not turn a clear wallet into a mixed one: the new key is stored as 64
  // clear digits with no nonce.
  EXPECT_EQ(w.KeyList().back().PrivKeyHex.size(), 64u);
  EXPECT_EQ(w.KeyList().back().NonceHex, "");
}

// A new key is accepted only if the passphrase opens the keys already sealed. Otherwise one wallet
// could hold keys under different passphrases, and no single one would open them all.
TEST(AddKeyTest, EncryptedWalletSealsOnlyUnderThePassphraseOfItsKeys) {
  const std::string passphrase = EncryptedFixtureSecrets().passphrase;
  struct Case {
    std::string passphrase, message;
  };
  for (const Case& c : {Case{"", "passphrase is required"},
                        Case{"another passphrase", "invalid passphrase or corrupted wallet secret"}}) {
    SCOPED_TRACE(c.passphrase);
    Wallet w = LoadFixture(testfixture::kEncryptedFixture);
    const Wallet before = w;
    Status st = w.AddKeyWithPassphrase(Testnet(), "", c.passphrase);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), c.message);
    EXPECT_EQ(w, before);
    // Importing applies the same passphrase rule as adding. The value 3 is not in the wallet, so
    // the refusal cannot come from a duplicate.
    Result<Key> imported = w.ImportPrivateKey(Testnet(), "", kThreeHex, c.passphrase);
    ASSERT_FALSE(imported.has_value());
    EXPECT_EQ(imported.error().message(), c.message);
    EXPECT_EQ(w, before);
  }

  Wallet w = LoadFixture(testfixture::kEncryptedFixture);
  ASSERT_TRUE(w.AddKeyWithPassphrase(Testnet(), "", passphrase).has_value());
  // Refers to an element of the key list, so it must not be used after another key has been added.
  const Key& added = w.KeyList().back();
  EXPECT_EQ(added.Label, "key-3");
  EXPECT_EQ(added.PrivKeyHex, "");
  // Reading the new key with the passphrase of the old ones confirms that it was sealed under the
  // same wallet key.
  Result<std::string> priv = w.PrivateKeyHex(added, passphrase);
  ASSERT_TRUE(priv.has_value()) << priv.error().message();
  ExpectConsistent(Testnet(), added, *priv);
}

TEST(AddKeyTest, EncryptedWalletWithoutSealedKeysTakesAnyPassphrase) {
  // This wallet has an encryption record but no keys yet, so there is nothing to test a passphrase
  // against. The first key fixes the passphrase, and from then on another one is refused.
  Wallet w = testfixture::SmallKDFWallet("testnet");
  ASSERT_TRUE(w.AddKeyWithPassphrase(Testnet(), "", "first passphrase").has_value());
  EXPECT_EQ(w.KeyList()[0].Label, "key-1");
  Status st = w.AddKeyWithPassphrase(Testnet(), "", "second passphrase");
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "invalid passphrase or corrupted wallet secret");
}

TEST(ImportTest, RefusedKeysInTheOrderOfTheChecks) {
  struct Case {
    std::string name;
    const chaincfg::Params* params;
    std::string hex, message;
  };
  const Wallet plain = LoadFixture(testfixture::kPlainFixture);
  const std::string defaultAddress = plain.KeyList()[0].Address;
  // The wallet is for mainnet, and the bad hex given with testnet shows that decoding comes before
  // the network check. Lengths are in bytes, so 62 digits are reported as 31. The curve order
  // reduces to zero and gets the same message as zero. Stored keys are compared by value, so upper
  // case still counts as a duplicate. The value n+2 differs from the stored 2 and passes that
  // comparison, but after reduction it yields the same address and is refused there.
  const std::vector<Case> cases = {
      {"not hex, before the network", &Testnet(), "zz", "private key hex: invalid byte: U+007A 'z'"},
      {"odd length", &Mainnet(), "abc", "private key hex: odd length hex string"},
      {"31 bytes", &Mainnet(), std::string(62, '1'), "private key length is 31, want 32"},
      {"33 bytes", &Mainnet(), std::string(66, '1'), "private key length is 33, want 32"},
      {"network", &Testnet(), kThreeHex, "wallet network \"mainnet\" does not match params \"testnet\""},
      {"zero", &Mainnet(), std::string(64, '0'), "private key is zero"},
      {"curve order reduces to zero", &Mainnet(), kOrderHex, "private key is zero"},
      {"stored key", &Mainnet(), plain.KeyList()[0].PrivKeyHex, "private key already exists for " + defaultAddress},
      // The fixture stores n-1 in lower case.
      {"stored key in upper case", &Mainnet(), "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364140",
       "private key already exists for " + plain.KeyList()[1].Address},
      {"n plus a stored key", &Mainnet(), kOrderPlus2Hex, "address " + defaultAddress + " already exists in wallet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case works on its own copy, which must still equal the fixture after the refusal.
    Wallet w = plain;
    Result<Key> k = w.ImportPrivateKey(*c.params, "", c.hex, "");
    ASSERT_FALSE(k.has_value());
    EXPECT_EQ(k.error().message(), c.message);
    EXPECT_EQ(w, plain);
  }
}

TEST(ImportTest, ValuesOfTheOrderOrAboveAreReduced) {
  Wallet w = LoadFixture(testfixture::kPlainFixture);
  Result<Key> k = w.ImportPrivateKey(Mainnet(), "", kOrderPlus3Hex, "");
  ASSERT_TRUE(k.has_value()) << k.error().message();
  EXPECT_EQ(k->Label, "key-3");
  // The reduced value is what gets stored: n+3 becomes 3, and address and public key are those of
  // 3.
  EXPECT_EQ(k->PrivKeyHex, kThreeHex);
  ExpectConsistent(Mainnet(), *k, kThreeHex);
  // The returned record is the same as the one appended to the wallet.
  EXPECT_EQ(w.KeyList().back(), *k);
  // The same key given plainly is now a duplicate of the stored, reduced one.
  Result<Key> again = w.ImportPrivateKey(Mainnet(), "", kThreeHex, "");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(), "private key already exists for " + k->Address);
}

TEST(ImportTest, EncryptedWalletFindsDuplicatesOnlyWithThePassphrase) {
  const testfixture::FixtureSecrets secrets = EncryptedFixtureSecrets();
  const Wallet before = LoadFixture(testfixture::kEncryptedFixture);
  const Key& stored = before.KeyList()[1];
  Wallet w = before;
  // With the right passphrase the stored keys can be opened and compared, so the message speaks of
  // the private key and not of the address.
  Result<Key> right = w.ImportPrivateKey(Testnet(), "", secrets.privateKeys[1], secrets.passphrase);
  ASSERT_FALSE(right.has_value());
  EXPECT_EQ(right.error().message(), "private key already exists for " + stored.Address);
  // Unreadable keys are skipped; the address check still refuses the key.
  Result<Key> wrong = w.ImportPrivateKey(Testnet(), "", secrets.privateKeys[1], "wrong passphrase");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().message(), "address " + stored.Address + " already exists in wallet");
  // One check after both refusals is enough, since neither call may change the wallet.
  EXPECT_EQ(w, before);

  Result<Key> added = w.ImportPrivateKey(Testnet(), "imported", kThreeHex, secrets.passphrase);
  ASSERT_TRUE(added.has_value()) << added.error().message();
  EXPECT_EQ(added->Label, "imported");
  // The returned record is sealed like the stored one. A caller that needs the clear key must read
  // it with the passphrase, as the next line does.
  EXPECT_EQ(added->PrivKeyHex, "");
  EXPECT_EQ(w.PrivateKeyHex(*added, secrets.passphrase).value_or(""), kThreeHex);
}

TEST(PrivateKeyTest, ReadsBackInLowerCaseOrNamesWhatIsMissing) {
  Wallet plain = LoadFixture(testfixture::kPlainFixture);
  Key upper = plain.KeyList()[1];
  upper.PrivKeyHex = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364140";
  // Stored hex may be in upper case, but the key is handed out in lower case, so callers can
  // compare results as text.
  EXPECT_EQ(plain.PrivateKeyHex(upper, "").value_or(""), AsciiLower(upper.PrivKeyHex));
  // For an unencrypted wallet the passphrase plays no part, even when one is given.
  Result<SecretBytes> bytes = plain.PrivateKeyBytes(plain.KeyList()[0], "ignored");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(HexEncode(bytes->span()), plain.KeyList()[0].PrivKeyHex);

  // A record without any private key is reported by its label, which tells the user which entry
  // cannot be used.
  Key bare = upper;
  bare.Label = "watch";
  bare.PrivKeyHex = "";
  Result<std::string> none = plain.PrivateKeyHex(bare, "");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), "wallet key \"watch\" has no private key");

  const Wallet encrypted = LoadFixture(testfixture::kEncryptedFixture);
  const std::string passphrase = EncryptedFixtureSecrets().passphrase;
  Key unsealed = encrypted.KeyList()[0];
  // Sealed text and nonce are needed together. Removing the nonce alone makes the sealed data
  // count as missing, before any decryption is tried.
  unsealed.NonceHex = "";
  Result<std::string> missing = encrypted.PrivateKeyHex(unsealed, passphrase);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "wallet key \"default\" is missing encrypted private key data");
  // The derivation is checked first.
  Result<std::string> noPass = encrypted.PrivateKeyHex(unsealed, "");
  ASSERT_FALSE(noPass.has_value());
  EXPECT_EQ(noPass.error().message(), "passphrase is required");
}

std::string Upper(std::string hex) {
  // The cast to unsigned char is required because toupper is undefined for negative values other
  // than EOF, and a plain char can be negative.
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

TEST(CheckKeyDerivationTest, AddressFollowsFromThePublicKeyAndThePublicKeyFromThePrivateKey) {
  const Wallet plain = LoadFixture(testfixture::kPlainFixture);        // mainnet, clear keys 2 and n-1
  const Wallet encrypted = LoadFixture(testfixture::kEncryptedFixture);  // testnet, sealed keys
  const Key& other = plain.KeyList()[1];
  const Key& otherSealed = encrypted.KeyList()[1];
  const std::string notFollowing = " does not follow from its public key";
  struct Case {
    std::string name;
    bool sealed;  // the first key of the encrypted fixture, else of the plain one
    std::function<void(Key&)> change;
    std::string message;  // empty: accepted
  };
  // A clear key is checked along its whole chain, from private key to public key to address.
  // Another key's public key and address fit each other, so only the comparison with the private
  // key finds that swap. Hex case does not matter. The cases that put "05" or "0x" in front first
  // drop two digits, so the length stays right and only the content is wrong. The lambdas capture
  // references to keys of the two fixture wallets, which outlive the table.
  const std::vector<Case> cases = {
      {"clear key as stored", false, [](Key&) {}, ""},
      {"upper-case hex", false,
       [](Key& k) {
         k.PubKeyHex = Upper(k.PubKeyHex);
         k.PrivKeyHex = Upper(k.PrivKeyHex);
       },
       ""},
      {"address of another key", false, [&](Key& k) { k.Address = other.Address; },
       "address \"" + other.Address + "\"" + notFollowing},
      {"address of the same key on another network", false,
       [](Key& k) { k.Address = ExpectedFor(Testnet(), k.PrivKeyHex).address; },
       "address \"" + ExpectedFor(Testnet(), plain.KeyList()[0].PrivKeyHex).address + "\"" + notFollowing},
      {"empty address", false, [](Key& k) { k.Address = ""; }, "address \"\"" + notFollowing},
      {"another key's public key and address", false,
       [&](Key& k) { k.PubKeyHex = other.PubKeyHex; k.Address = other.Address; },
       "public key does not follow from its private key"},
      {"public key not hex", false, [](Key& k) { k.PubKeyHex = "zz"; }, "public key: invalid byte: U+007A 'z'"},
      {"public key of no key's form", false, [](Key& k) { k.PubKeyHex = "05" + k.PubKeyHex.substr(2); },
       "public key: public key must be compressed secp256k1-like 33 bytes or uncompressed 65 bytes"},
      {"private key missing", false, [](Key& k) { k.PrivKeyHex = ""; }, "private key is missing"},
      {"private key not hex", false, [](Key& k) { k.PrivKeyHex = "0x" + k.PrivKeyHex.substr(2); },
       "private key: invalid byte: U+0078 'x'"},
      {"private key zero", false, [](Key& k) { k.PrivKeyHex = std::string(64, '0'); },
       "private key: private key is not a valid secp256k1 scalar"},
      {"sealed key as stored", true, [](Key&) {}, ""},
      // Without the passphrase a sealed key cannot be compared with its
      // public key; only the address is checked.
      {"sealed key with another key's public key and address", true,
       [&](Key& k) { k.PubKeyHex = otherSealed.PubKeyHex; k.Address = otherSealed.Address; }, ""},
      {"sealed key with another key's address", true, [&](Key& k) { k.Address = otherSealed.Address; },
       "address \"" + otherSealed.Address + "\"" + notFollowing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Wallet& w = c.sealed ? encrypted : plain;
    // The change is made to a copy of the key, so both fixtures stay as loaded for the later
    // cases.
    Key k = w.KeyList()[0];
    c.change(k);
    // The parameters must fit the chosen fixture, because the address is recomputed for that
    // network. No passphrase is passed, which is why a sealed key cannot be checked any further
    // than its address.
    Status st = CheckKeyDerivation(c.sealed ? Testnet() : Mainnet(), w, k);
    if (c.message.empty()) {
      EXPECT_TRUE(st.has_value()) << st.error().message();
    } else {
      ASSERT_FALSE(st.has_value());
      EXPECT_EQ(st.error().message(), c.message);
    }
  }
}

TEST(SecretBytesTest, CopiesAreIndependentAndMovedFromValuesAreEmpty) {
  SecretBytes a(std::vector<std::uint8_t>{1, 2, 3});
  SecretBytes b = a;
  EXPECT_EQ(a, b);
  // Writing through the copy must not reach the original, which shows that the two do not share a
  // buffer.
  b.data()[0] = 9;
  EXPECT_EQ(a.data()[0], 1);
  SecretBytes c = std::move(a);
  // After a move the source is empty, so the secret is held by one object and not left behind in
  // the old one.
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): documented state
  EXPECT_EQ(c.size(), 3u);
  c.clear();
  EXPECT_TRUE(c.empty());
}

}  // namespace
}  // namespace vlt::wallet
