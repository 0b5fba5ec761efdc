// The JSON bodies of the API's POST calls, as records, and their decoders.
//
// Missing keys keep zero values, unknown keys are ignored, keys match
// without regard to letter case and only the first JSON value of the body
// is read (base/json.h). An empty body fails with "EOF"; a value of the
// wrong type fails with the decoder's message naming the field
// ("json: cannot unmarshal number into field SendRequest.amount of type
// string"). Values are kept exactly as decoded: checking them is the
// service's work.
//
// Plain values; the decoders are pure and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "service/service.h"

namespace vlt::web {

struct CreateWalletRequest {
  std::string Passphrase;
};
struct EncryptWalletRequest {
  std::string Passphrase;
};
struct ChangePassphraseRequest {
  std::string OldPassphrase;
  std::string NewPassphrase;
};
struct RestoreWalletRequest {
  std::string WalletJSON;
  bool Overwrite = false;
};
struct CreateAddressRequest {
  std::string Label;
  std::string Passphrase;
};
struct ImportPrivateKeyRequest {
  std::string Label;
  std::string PrivKeyHex;
  std::string Passphrase;
};
struct AddUpstreamRequest {
  std::string Name;
  std::string URL;
  bool MakeActive = false;
};
struct SelectUpstreamRequest {
  std::string ID;
};
struct MultiSigPreviewRequest {
  std::int64_t Required = 0;
  std::optional<std::vector<std::string>> PubKeys;
};
struct SendRequest {
  std::string To;
  std::string Amount;
  std::string Fee;
  std::string Change;
  std::string Passphrase;
};
struct SendManyRequest {
  std::optional<std::vector<service::PaymentRequest>> Payments;
  std::string Fee;
  std::string Change;
  std::string Passphrase;
};

// Decode a request body into `out`, which is left partly filled on failure.
[[nodiscard]] Status decodeRequest(std::string_view body, CreateWalletRequest& out);
[[nodiscard]] Status decodeRequest(std::string_view body, EncryptWalletRequest& out);
[[nodiscard]] Status decodeRequest(std::string_view body, ChangePassphraseRequest& out);
[[nodiscard]] Status decodeRequest(std::string_view body, RestoreWalletRequest& out);
[[nodiscard]] Status decodeRequest(std::string_view body, CreateAddressRequest& out);
[[nodiscard]] Status decodeRequest(std::string_view body, ImportPrivateKeyRequest& out);
[[nodiscard]] Status decodeRequest(std::string_view body, AddUpstreamRequest& out);
[[nodiscard]] Status decodeRequest(std::string_view body, SelectUpstreamRequest& out);
[[nodiscard]] Status decodeRequest(std::string_view body, MultiSigPreviewRequest& out);
[[nodiscard]] Status decodeRequest(std::string_view body, SendRequest& out);
[[nodiscard]] Status decodeRequest(std::string_view body, SendManyRequest& out);

}  // namespace vlt::web
