/*
 * Tests wallet encryption from the bottom up: key derivation alone, then sealing and opening one
 * secret, then making a record, and last Encrypt, ChangePassphrase and KeyOpener on whole wallets.
 * The path under test runs from a passphrase and the record's salt and cost parameters to a
 * 32-byte wallet key, which seals or opens private keys with a nonce for each. Known answers come
 * from the fixture's secrets, so a mistake shared by sealing and opening would still show. Error
 * texts are compared in full, and inputs with two faults reveal which check runs first. Copies
 * taken before a refused call show that the wallet did not change.
 */
#include "wallet/encryption.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"
#include "store_fixture.h"
#include "wallet/key_opener.h"
#include "wallet/keys.h"

namespace vlt::wallet {
namespace {

using testfixture::EncryptedFixtureSecrets;
using testfixture::LoadFixture;

// Dereferences the decoding result without a check, so callers must pass valid hex, such as a
// literal or a fixture value.
std::vector<std::uint8_t> Bytes(std::string_view hex) { return *HexDecode(hex); }

std::string Hex(const SecretBytes& b) { return HexEncode(b.span()); }

// What every key of `w` opens to under `passphrase`, or the first error.
Result<std::vector<std::string>> OpenAll(const Wallet& w, std::string_view passphrase) {
  // One opener serves the whole loop, so the costly derivation is shared by the keys instead of
  // being repeated for each of them.
  KeyOpener opener(w, passphrase);
  std::vector<std::string> out;
  for (const Key& k : w.KeyList()) {
    Result<std::string> hex = opener.PrivateKeyHex(k);
    // The first failure ends the loop and drops the keys already opened, so a caller gets either
    // the full list, in wallet order, or an error.
    if (!hex) return Fail(hex.error());
    out.push_back(*hex);
  }
  return out;
}

TEST(Argon2idTest, MatchesTheReferenceImplementationWithDefaultParameters) {
  // `echo -n password1 | argon2 somesalt0123456 -id -t 3 -k 65536 -p 4 -l 32 -r`
  const std::string salt = "somesalt0123456";
  // The salt goes in as its 15 raw characters without a terminator, as the command line tool takes
  // it. The expected digest holds only for 3 passes, 65536 KiB, 4 lanes and 32 bytes of output, so
  // changing a default constant makes this test fail.
  Result<SecretBytes> key = Argon2idKey("password1", std::span(reinterpret_cast<const std::uint8_t*>(salt.data()), salt.size()),
                                        kDefaultKDFTime, kDefaultKDFMemoryKiB, kDefaultKDFThreads, kWalletKeyLen);
  ASSERT_TRUE(key.has_value()) << key.error().message();
  EXPECT_EQ(Hex(*key), "58f076855af60cb48232febc1ed04a29a4dfb6a40cdd8495f782ee2a660f666c");
}

// Takes salt and cost parameters from a stored record, so it also covers reading them from the
// file. The expected key is kept with the fixture's secrets and is not computed here by the code
// under test.
TEST(DeriveKeyTest, FixtureParametersGiveTheIndependentlyDerivedKey) {
  const Wallet w = LoadFixture(testfixture::kEncryptedFixture);
  const testfixture::FixtureSecrets secrets = EncryptedFixtureSecrets();
  Result<SecretBytes> key = w.Encryption->deriveKey(secrets.passphrase);
  ASSERT_TRUE(key.has_value()) << key.error().message();
  EXPECT_EQ(Hex(*key), secrets.walletKeyHex);
}

// Starts from a valid record and spoils one or two fields. Where two are wrong, the expected
// message belongs to the earlier check. The pairs establish this order: passphrase, KDF, cipher,
// salt decoding, key length, then the cost parameters.
TEST(DeriveKeyTest, ChecksTheRecordInOrderBeforeDeriving) {
  struct Case {
    std::string name;
    std::string passphrase;
    std::function<void(Encryption&)> change;
    std::string message;
  };
  // The limits work together. Memory must be at least 8 KiB per lane, so 4 lanes need 32 and 31
  // fails. Passes times memory is capped at 4194304 even when both factors are allowed: 5 x
  // 1048576 is 5242880, and 64 x 65537 is 4194368, while 64 x 65536 would be exactly the limit.
  // The case with 17 lanes sets memory to 1024, above the 136 those lanes need, so that only the
  // lane limit can refuse it.
  const std::vector<Case> cases = {
      {"empty passphrase first", "", [](Encryption& e) { e.KDF = "scrypt"; }, "passphrase is required"},
      {"kdf before cipher", "p", [](Encryption& e) { e.KDF = "Argon2id"; e.Cipher = "x"; },
       "unsupported wallet KDF \"Argon2id\""},
      {"cipher before salt", "p", [](Encryption& e) { e.Cipher = "chacha20-poly1305"; e.SaltHex = "zz"; },
       "unsupported wallet cipher \"chacha20-poly1305\""},
      {"salt not hex", "p", [](Encryption& e) { e.SaltHex = "0011zz"; e.KeyLen = 16; },
       "wallet salt: invalid byte: U+007A 'z'"},
      {"salt odd length", "p", [](Encryption& e) { e.SaltHex = "00112233445566778"; },
       "wallet salt: odd length hex string"},
      {"key length before parameters", "p", [](Encryption& e) { e.KeyLen = 16; e.Time = 0; },
       "unsupported wallet key length 16"},
      {"short salt", "p", [](Encryption& e) { e.SaltHex = "00112233"; }, "wallet salt is 4 bytes, want at least 8"},
      {"empty salt", "p", [](Encryption& e) { e.SaltHex = ""; }, "wallet salt is 0 bytes, want at least 8"},
      {"zero passes", "p", [](Encryption& e) { e.Time = 0; }, "wallet kdf time must be at least 1"},
      {"zero lanes", "p", [](Encryption& e) { e.Threads = 0; }, "wallet kdf threads must be at least 1"},
      {"memory below 8 KiB per lane", "p", [](Encryption& e) { e.Threads = 4; e.MemoryKiB = 31; },
       "wallet kdf memory_kib 31 is below 32 (8 KiB per thread)"},
      {"absurd memory", "p", [](Encryption& e) { e.MemoryKiB = 0xFFFFFFFF; },
       "wallet kdf memory_kib 4294967295 is above the limit of 1048576"},
      {"memory just above 1 GiB", "p", [](Encryption& e) { e.MemoryKiB = 1048577; },
       "wallet kdf memory_kib 1048577 is above the limit of 1048576"},
      {"largest number of passes", "p", [](Encryption& e) { e.Time = 0xFFFFFFFF; },
       "wallet kdf time 4294967295 is above the limit of 64"},
      {"65 passes", "p", [](Encryption& e) { e.Time = 65; }, "wallet kdf time 65 is above the limit of 64"},
      {"17 lanes", "p", [](Encryption& e) { e.Threads = 17; e.MemoryKiB = 1024; },
       "wallet kdf threads 17 is above the limit of 16"},
      {"255 lanes", "p", [](Encryption& e) { e.Threads = 255; }, "wallet kdf threads 255 is above the limit of 16"},
      {"passes times memory", "p", [](Encryption& e) { e.Time = 5; e.MemoryKiB = 1048576; },
       "wallet kdf time 5 x memory_kib 1048576 is above the limit of 4194304"},
      {"product one block past the limit", "p", [](Encryption& e) { e.Time = 64; e.MemoryKiB = 65537; },
       "wallet kdf time 64 x memory_kib 65537 is above the limit of 4194304"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new record for each case keeps one change from leaking into the next. The record is copied
    // out before the temporary wallet is destroyed at the end of the statement.
    Encryption e = *testfixture::SmallKDFWallet("testnet").Encryption;
    c.change(e);
    Result<SecretBytes> key = e.deriveKey(c.passphrase);
    // An ASSERT, because the next line reads the error, which exists only when the derivation
    // failed.
    ASSERT_FALSE(key.has_value());
    EXPECT_EQ(key.error().message(), c.message);
  }
}

TEST(DeriveKeyTest, ParametersAtTheCheapEndsOfTheBoundsAreAccepted) {
  const struct {
    std::uint32_t time;
    std::uint32_t memoryKiB;
    std::uint8_t lanes;
  } accepted[] = {{kMaxKDFTime, 64, 1}, {1, 8 * kMaxKDFThreads, static_cast<std::uint8_t>(kMaxKDFThreads)}};
  for (const auto& p : accepted) {
    Encryption e = *testfixture::SmallKDFWallet("testnet").Encryption;
    e.Time = p.time;
    e.MemoryKiB = p.memoryKiB;
    e.Threads = p.lanes;
    Result<SecretBytes> key = e.deriveKey("passphrase");
    ASSERT_TRUE(key) << key.error().message();
    // The key length comes from the record and does not vary with passes, memory or lanes.
    EXPECT_EQ(key->size(), 32u);
  }
}

TEST(DeriveKeyTest, SaltOfAnyAcceptedLengthIsUsedUnchanged) {
  Encryption e = *testfixture::SmallKDFWallet("testnet").Encryption;
  e.SaltHex = "0001020304050607";  // 8 bytes, the shortest accepted
  Result<SecretBytes> a = e.deriveKey("passphrase");
  // This salt is the previous one plus a ninth byte. If salts were cut or padded to a fixed size
  // of 8, both would give the same key and the comparison of a and b would fail.
  e.SaltHex = "000102030405060708";
  Result<SecretBytes> b = e.deriveKey("passphrase");
  // The same salt again: equal keys for b and c show that the derivation is repeatable, without
  // which no wallet could be reopened.
  e.SaltHex = "000102030405060708";
  Result<SecretBytes> c = e.deriveKey("passphrase");
  ASSERT_TRUE(a && b && c);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(*b, *c);
  EXPECT_EQ(a->size(), 32u);
}

TEST(SealTest, SealedFormIsCiphertextAndTagWithAFreshNonce) {
  // Sealing takes a raw 32-byte key, so no derivation is needed here and a constant one will do.
  const std::vector<std::uint8_t> key(32, 7);
  const std::vector<std::uint8_t> priv = Bytes("c1c2ee428095dd259778ed9745ba952581393761f690afda9de6e40ad7cd136b");
  Result<SealedSecret> a = encryptSecret(key, priv);
  Result<SealedSecret> b = encryptSecret(key, priv);
  ASSERT_TRUE(a && b);
  // The 32-byte secret is followed by a 16-byte tag, which makes 48 bytes or 96 hex digits. The
  // nonce of 12 bytes takes 24 digits.
  EXPECT_EQ(a->SealedHex.size(), 96u);
  EXPECT_EQ(a->NonceHex.size(), 24u);
  // Key and secret are the same in both calls, so only the nonce can make the results differ.
  // AES-GCM loses its protection when a nonce is used twice under one key, hence a new one for
  // every seal.
  EXPECT_NE(a->NonceHex, b->NonceHex);
  EXPECT_NE(a->SealedHex, b->SealedHex);
  Result<SecretBytes> opened = decryptSecret(key, a->SealedHex, a->NonceHex);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->span().size(), 32u);
  EXPECT_TRUE(std::equal(priv.begin(), priv.end(), opened->data()));
}

TEST(SealTest, FixtureSealsOpenUnderTheIndependentlyDerivedKey) {
  const Wallet w = LoadFixture(testfixture::kEncryptedFixture);
  const testfixture::FixtureSecrets secrets = EncryptedFixtureSecrets();
  // Uses the wallet key from the fixture's secrets directly, so a failure here points to
  // decryption or the stored seals and not to Argon2id.
  const std::vector<std::uint8_t> key = Bytes(secrets.walletKeyHex);
  for (std::size_t i = 0; i < w.KeyList().size(); ++i) {
    const Key& k = w.KeyList()[i];
    Result<SecretBytes> opened = decryptSecret(key, k.EncryptedPrivKeyHex, k.NonceHex);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    // The secrets list the private keys in the same order as the wallet file, so one index serves
    // both.
    EXPECT_EQ(Hex(*opened), secrets.privateKeys[i]);
  }
}

TEST(SealTest, OpeningFailuresNameTheirCause) {
  const Wallet w = LoadFixture(testfixture::kEncryptedFixture);
  const std::vector<std::uint8_t> key = Bytes(EncryptedFixtureSecrets().walletKeyHex);
  const Key& k = w.KeyList()[0];
  std::string flipped = k.EncryptedPrivKeyHex;
  // Index 10 lies in the sixth byte of the ciphertext. Replacing the digit by a different one
  // keeps the text valid hex of the same length, so decoding succeeds and only the authentication
  // tag can reject it.
  flipped[10] = flipped[10] == '0' ? '1' : '0';
  struct Case {
    std::string name;
    std::vector<std::uint8_t> key;
    std::string sealed, nonce, message;
  };
  // Malformed input is reported precisely: sealed text first, then the nonce's hex, then its
  // length, where dropping two digits leaves 11 of 12 bytes. Once decryption is reached, a changed
  // digit, a foreign nonce and a wrong key all give one message, because a failed tag cannot tell
  // them apart. Two bytes of sealed data are too few for the 16-byte tag and end in that same
  // message.
  const std::vector<Case> cases = {
      {"sealed not hex", key, "xy" + k.EncryptedPrivKeyHex, k.NonceHex, "encrypted secret: invalid byte: U+0078 'x'"},
      {"sealed checked before nonce", key, "zz", "abc", "encrypted secret: invalid byte: U+007A 'z'"},
      {"nonce not hex", key, k.EncryptedPrivKeyHex, "abc", "encrypted nonce: odd length hex string"},
      {"nonce too short", key, k.EncryptedPrivKeyHex, k.NonceHex.substr(2), "encrypted nonce length is 11, want 12"},
      {"one digit changed", key, flipped, k.NonceHex, "invalid passphrase or corrupted wallet secret"},
      {"other nonce", key, k.EncryptedPrivKeyHex, w.KeyList()[1].NonceHex,
       "invalid passphrase or corrupted wallet secret"},
      {"wrong key", std::vector<std::uint8_t>(32, 1), k.EncryptedPrivKeyHex, k.NonceHex,
       "invalid passphrase or corrupted wallet secret"},
      {"shorter than a tag", key, "00ff", k.NonceHex, "invalid passphrase or corrupted wallet secret"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<SecretBytes> opened = decryptSecret(c.key, c.sealed, c.nonce);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().message(), c.message);
  }
}

TEST(NewEncryptionTest, PassphraseLengthCountsCodePoints) {
  Result<Encryption> shortAscii = newEncryption("1234567");
  ASSERT_FALSE(shortAscii.has_value());
  EXPECT_EQ(shortAscii.error().message(), "passphrase must be at least 8 characters");
  // Seven Chinese characters are 21 bytes but still too short.
  EXPECT_FALSE(newEncryption("钱包密码很安全").has_value());
  Result<Encryption> chinese = newEncryption("钱包密码非常安全");  // 8 characters, 24 bytes
  ASSERT_TRUE(chinese.has_value());
  EXPECT_EQ(chinese->KDF, "argon2id");
  EXPECT_EQ(chinese->Cipher, "aes-256-gcm");
  // The salt is 16 bytes, written as 32 hex digits. The values that follow are the defaults for
  // new records: 3 passes over 64 MiB with 4 lanes. Existing wallets carry their own values, so a
  // new default would apply only to records made later.
  EXPECT_EQ(chinese->SaltHex.size(), 32u);
  EXPECT_EQ(chinese->Time, 3u);
  EXPECT_EQ(chinese->MemoryKiB, 65536u);
  EXPECT_EQ(chinese->Threads, 4);
  EXPECT_EQ(chinese->KeyLen, 32u);
  // The salt must differ between records, or equal passphrases would give equal wallet keys.
  EXPECT_NE(newEncryption("12345678")->SaltHex, chinese->SaltHex);
}

// The service and the browser forms trim passphrases, so a record sealed
// under blanks at either end could never be opened or changed through them.
TEST(NewEncryptionTest, PassphraseMustNotBeginOrEndWithWhiteSpace) {
  struct Case {
    std::string name;
    std::string passphrase;
    std::string message;  // empty: accepted
  };
  const std::string blanks = "passphrase must not begin or end with white space";
  const std::string tooShort = "passphrase must be at least 8 characters";
  // White space includes Unicode blanks such as U+00A0 and U+3000, not just ASCII. The length is
  // counted with the blanks and checked first: " 12345 " has 7 characters and is too short, while
  // ten spaces pass that check and fail on the blanks. Blanks between other characters are
  // accepted.
  const std::vector<Case> cases = {
      {"leading blank", " password1", blanks},
      {"trailing blank", "password1 ", blanks},
      {"blanks at both ends", "  password1  ", blanks},
      {"leading tab", "\tpassword1", blanks},
      {"trailing line feed", "password1\n", blanks},
      {"trailing carriage return", "password1\r", blanks},
      {"no-break space", "password1\u00a0", blanks},
      {"ideographic space", "\u3000钱包密码非常安全", blanks},
      {"blanks inside only", "pass word 1", ""},
      {"short is reported before blanks", " 12345 ", tooShort},
      {"only blanks, long enough", std::string(10, ' '), blanks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Encryption> e = newEncryption(c.passphrase);
    if (c.message.empty()) {
      EXPECT_TRUE(e.has_value()) << e.error().message();
    } else {
      ASSERT_FALSE(e.has_value());
      EXPECT_EQ(e.error().message(), c.message);
    }
  }
}

// Encrypt and ChangePassphrase make records with the default parameters, so
// these tests run real 64 MiB derivations.
TEST(EncryptTest, SealsEveryKeyUnderOneNewRecord) {
  const Wallet plain = LoadFixture(testfixture::kPlainFixture);
  // Works on a copy, so that the clear keys, labels and times of the original stay at hand for
  // comparison.
  Wallet w = plain;
  ASSERT_TRUE(w.Encrypt("eight chars").has_value());
  ASSERT_TRUE(w.IsEncrypted());
  EXPECT_EQ(w.Encryption->MemoryKiB, 65536u);
  std::set<std::string> nonces;
  for (const Key& k : w.KeyList()) {
    // The clear key must be gone once its sealed form is stored, or encrypting the wallet would
    // protect nothing.
    EXPECT_EQ(k.PrivKeyHex, "");
    EXPECT_EQ(k.EncryptedPrivKeyHex.size(), 96u);
    EXPECT_EQ(k.NonceHex.size(), 24u);
    nonces.insert(k.NonceHex);
  }
  // The fixture holds two keys sealed under one wallet key, so two distinct nonces mean that none
  // was reused.
  EXPECT_EQ(nonces.size(), 2u);
  EXPECT_EQ(w.KeyList()[1].Label, plain.KeyList()[1].Label);
  EXPECT_EQ(w.KeyList()[1].CreatedAt, plain.KeyList()[1].CreatedAt);
  Result<std::vector<std::string>> opened = OpenAll(w, "eight chars");
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(*opened, (std::vector<std::string>{plain.KeyList()[0].PrivKeyHex, plain.KeyList()[1].PrivKeyHex}));

  // Encrypting the same wallet with the same passphrase must still give another salt, hence
  // another wallet key and other sealed text.
  Wallet again = plain;
  ASSERT_TRUE(again.Encrypt("eight chars").has_value());
  EXPECT_NE(again.Encryption->SaltHex, w.Encryption->SaltHex);
  EXPECT_NE(again.KeyList()[0].EncryptedPrivKeyHex, w.KeyList()[0].EncryptedPrivKeyHex);

  const Wallet before = w;
  // The passphrase is the right one, so the refusal can come only from the wallet being encrypted
  // already.
  Status twice = w.Encrypt("eight chars");
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(twice.error().message(), "wallet is already encrypted");
  EXPECT_EQ(w, before);
}

TEST(EncryptTest, FailuresLeaveTheWalletAsItWas) {
  Wallet w = LoadFixture(testfixture::kPlainFixture);
  // Comparing whole wallets catches any partial change, for example an encryption record that was
  // set before the passphrase was refused.
  const Wallet before = w;
  Status st = w.Encrypt("seven c");
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "passphrase must be at least 8 characters");
  EXPECT_EQ(w, before);
  st = w.Encrypt(" eight chars");
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "passphrase must not begin or end with white space");
  EXPECT_EQ(w, before);

  (*w.Keys)[1].PrivKeyHex = "not hex";
  // The first key is good and the second is damaged. Had Encrypt changed keys in place as it went,
  // the first would now be sealed in a wallet without a usable record. Equality with this copy
  // shows that the result is stored only after every key has been sealed.
  const Wallet damaged = w;
  st = w.Encrypt("eight chars");
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "wallet key \"\": invalid byte: U+006E 'n'");
  EXPECT_EQ(w, damaged);
}

TEST(ChangePassphraseTest, ChecksComeInOrderAndChangeNothing) {
  struct Case {
    std::string name;
    std::string oldPassphrase, newPassphrase, message;
  };
  const std::string good = EncryptedFixtureSecrets().passphrase;
  // A wrong old passphrase together with a bad new one yields the message about the new one. The
  // new passphrase is therefore checked before the old one is tried against the sealed keys.
  const std::vector<Case> cases = {
      {"short new passphrase checked before the old one", "wrong", "12345", "passphrase must be at least 8 characters"},
      {"short new passphrase", good, "12345", "passphrase must be at least 8 characters"},
      {"blank-edged new passphrase checked before the old one", "wrong", "new passphrase\t",
       "passphrase must not begin or end with white space"},
      {"wrong old passphrase", "wrong passphrase", "new passphrase", "invalid passphrase or corrupted wallet secret"},
      {"empty old passphrase", "", "new passphrase", "passphrase is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Loaded again for every case, so a call that did change the wallet could not affect the cases
    // after it.
    Wallet w = LoadFixture(testfixture::kEncryptedFixture);
    const Wallet before = w;
    Status st = w.ChangePassphrase(c.oldPassphrase, c.newPassphrase);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), c.message);
    EXPECT_EQ(w, before);
  }
  Wallet plain = LoadFixture(testfixture::kPlainFixture);
  // Both passphrases satisfy the length and blank rules, which leaves the missing encryption as
  // the only reason to refuse.
  Status st = plain.ChangePassphrase("whatever1", "whatever2");
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "wallet is not encrypted");
}

TEST(ChangePassphraseTest, NewPassphraseOpensEveryKeyAndTheOldOneNone) {
  const testfixture::FixtureSecrets secrets = EncryptedFixtureSecrets();
  const Wallet before = LoadFixture(testfixture::kEncryptedFixture);
  Wallet w = before;
  ASSERT_TRUE(w.ChangePassphrase(secrets.passphrase, "a new passphrase").has_value());
  // The record is replaced as a whole: a new salt and the default 64 MiB, whatever the old record
  // used.
  EXPECT_NE(w.Encryption->SaltHex, before.Encryption->SaltHex);
  EXPECT_EQ(w.Encryption->MemoryKiB, 65536u);
  for (std::size_t i = 0; i < w.KeyList().size(); ++i) {
    // Every key is sealed anew with its own new nonce, while its address, which depends on the
    // private key, stays the same.
    EXPECT_NE(w.KeyList()[i].NonceHex, before.KeyList()[i].NonceHex);
    EXPECT_EQ(w.KeyList()[i].Address, before.KeyList()[i].Address);
  }
  Result<std::vector<std::string>> opened = OpenAll(w, "a new passphrase");
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(*opened, secrets.privateKeys);
  // The old passphrase still derives a key from the new salt, but that key does not fit the seals.
  // The failure therefore appears on opening and not during derivation.
  Result<std::vector<std::string>> withOld = OpenAll(w, secrets.passphrase);
  ASSERT_FALSE(withOld.has_value());
  EXPECT_EQ(withOld.error().message(), "invalid passphrase or corrupted wallet secret");
}

TEST(KeyOpenerTest, UnsupportedStoredRecordsFailEveryKeyRead) {
  const testfixture::FixtureSecrets secrets = EncryptedFixtureSecrets();
  struct Case {
    std::function<void(Wallet&)> change;
    std::string message;
  };
  const std::vector<Case> cases = {
      {[](Wallet& w) { w.Encryption->Cipher = "aes-128-gcm"; }, "unsupported wallet cipher \"aes-128-gcm\""},
      {[](Wallet& w) { w.Encryption->KeyLen = 16; }, "unsupported wallet key length 16"},
      {[](Wallet& w) { w.Encryption->KDF = ""; }, "unsupported wallet KDF \"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Wallet w = LoadFixture(testfixture::kEncryptedFixture);
    c.change(w);
    // Constructing the opener reports no error. A bad record shows only when a key is read, and it
    // must show again at each further read, not just the first, so the loop asks for every key
    // through the same opener.
    KeyOpener opener(w, secrets.passphrase);
    for (const Key& k : w.KeyList()) {
      Result<SecretBytes> key = opener.PrivateKeyBytes(k);
      ASSERT_FALSE(key.has_value());
      EXPECT_EQ(key.error().message(), c.message);
    }
  }
}

TEST(KeyOpenerTest, DerivesTheWalletKeyOnceAndReusesIt) {
  const Wallet w = LoadFixture(testfixture::kEncryptedFixture);
  const testfixture::FixtureSecrets secrets = EncryptedFixtureSecrets();
  KeyOpener opener(w, secrets.passphrase);
  // On success the result holds a pointer to the key, which is why reading it takes two
  // dereferences.
  Result<const SecretBytes*> first = opener.WalletKey();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(Hex(**first), secrets.walletKeyHex);
  EXPECT_EQ(opener.PrivateKeyHex(w.KeyList()[1]).value_or(""), secrets.privateKeys[1]);
  // Compares pointers, not key bytes: after a private key has been read, the opener must still
  // hand out the same object as before.
  EXPECT_EQ(*opener.WalletKey(), *first);

  const Wallet plainWallet = LoadFixture(testfixture::kPlainFixture);
  // An unencrypted wallet has no record to derive from, so asking for its wallet key is an error
  // even when a passphrase is given.
  KeyOpener plain(plainWallet, "x");
  Result<const SecretBytes*> none = plain.WalletKey();
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), "wallet is not encrypted");
}

}  // namespace
}  // namespace vlt::wallet
