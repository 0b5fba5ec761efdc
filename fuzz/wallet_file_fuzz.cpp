// The wallet file on arbitrary bytes, read the way every command reads it:
// `Load` from a file on disk. Every input gives a wallet record or an error,
// never a crash, an overread or undefined behaviour; reading the file and
// decoding its text agree; a record that loads is written by `EncodeWallet`
// as text that loads back to the same record (so a save after a load loses
// nothing); and the private keys of a plain wallet read back as the hex the
// file holds, in lower case, or are refused.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "wallet/wallet_file.h"

namespace {

// One file per fuzzing process, rewritten for every input.
const std::string& WalletPath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string p = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") +
                    "/vlt-wallet-fuzz-" + std::to_string(::getpid()) + ".json";
    std::atexit([] { std::remove(WalletPath().c_str()); });
    return p;
  }();
  return path;
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlt::wallet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  WriteWholeFile(WalletPath(), text);

  auto loaded = Load(WalletPath());
  auto decoded = DecodeWallet(text);
  if (loaded.has_value() != decoded.has_value()) std::abort();
  if (!loaded) {
    if (loaded.error().message() != decoded.error().message()) std::abort();
    return 0;
  }
  if (*loaded != *decoded) std::abort();

  const std::string saved = EncodeWallet(*loaded);
  auto reloaded = DecodeWallet(saved);
  if (!reloaded || *reloaded != *loaded) std::abort();
  if (EncodeWallet(*reloaded) != saved) std::abort();

  // Opening an encrypted key runs the key derivation with the file's
  // parameters, which is not the decoder's business; plain keys are hex.
  if (!loaded->IsEncrypted()) {
    for (const Key& key : loaded->KeyList()) {
      auto hex = loaded->PrivateKeyHex(key, "");
      if (hex && *hex != vlt::AsciiLower(key.PrivKeyHex)) std::abort();
    }
  }
  return 0;
}
