#include "web/api_requests.h"

#include <fmt/format.h>

#include "base/json.h"

namespace vlt::web {
namespace {

// Parses the body's first JSON value, opens it as the record `name` and
// fills the record with `fill(reader)`.
template <class Fill>
Status DecodeBody(std::string_view body, std::string_view name, Fill&& fill) {
  Result<Json> value = ParseJson(body);
  if (!value) return Fail(value.error());
  Result<ObjectReader> reader = ObjectReader::Open(*value, name);
  if (!reader) return Fail(reader.error());
  return fill(*reader);
}

Result<std::string> DecodeString(const Json& value, std::string_view field) {
  if (!value.is_string()) {
    return Fail(fmt::format("json: cannot unmarshal {} into field {} of type string",
                            JsonTypeName(value), field));
  }
  return value.get<std::string>();
}

Result<service::PaymentRequest> DecodePayment(const Json& value, std::string_view field) {
  Result<ObjectReader> reader = ObjectReader::Open(value, field);
  if (!reader) return Fail(reader.error());
  service::PaymentRequest payment;
  if (Status ok = FirstError({reader->Read("to", payment.To), reader->Read("amount", payment.Amount)});
      !ok) {
    return Fail(ok.error());
  }
  return payment;
}

}  // namespace

Status decodeRequest(std::string_view body, CreateWalletRequest& out) {
  return DecodeBody(body, "CreateWalletRequest",
                    [&](const ObjectReader& r) { return r.Read("passphrase", out.Passphrase); });
}

Status decodeRequest(std::string_view body, EncryptWalletRequest& out) {
  return DecodeBody(body, "EncryptWalletRequest",
                    [&](const ObjectReader& r) { return r.Read("passphrase", out.Passphrase); });
}

Status decodeRequest(std::string_view body, ChangePassphraseRequest& out) {
  return DecodeBody(body, "ChangePassphraseRequest", [&](const ObjectReader& r) {
    return FirstError(
        {r.Read("old_passphrase", out.OldPassphrase), r.Read("new_passphrase", out.NewPassphrase)});
  });
}

Status decodeRequest(std::string_view body, RestoreWalletRequest& out) {
  return DecodeBody(body, "RestoreWalletRequest", [&](const ObjectReader& r) {
    return FirstError({r.Read("wallet_json", out.WalletJSON), r.Read("overwrite", out.Overwrite)});
  });
}

Status decodeRequest(std::string_view body, CreateAddressRequest& out) {
  return DecodeBody(body, "CreateAddressRequest", [&](const ObjectReader& r) {
    return FirstError({r.Read("label", out.Label), r.Read("passphrase", out.Passphrase)});
  });
}

Status decodeRequest(std::string_view body, ImportPrivateKeyRequest& out) {
  return DecodeBody(body, "ImportPrivateKeyRequest", [&](const ObjectReader& r) {
    return FirstError({r.Read("label", out.Label), r.Read("privkey_hex", out.PrivKeyHex),
                       r.Read("passphrase", out.Passphrase)});
  });
}

Status decodeRequest(std::string_view body, AddUpstreamRequest& out) {
  return DecodeBody(body, "AddUpstreamRequest", [&](const ObjectReader& r) {
    return FirstError(
        {r.Read("name", out.Name), r.Read("url", out.URL), r.Read("make_active", out.MakeActive)});
  });
}

Status decodeRequest(std::string_view body, SelectUpstreamRequest& out) {
  return DecodeBody(body, "SelectUpstreamRequest",
                    [&](const ObjectReader& r) { return r.Read("id", out.ID); });
}

Status decodeRequest(std::string_view body, MultiSigPreviewRequest& out) {
  return DecodeBody(body, "MultiSigPreviewRequest", [&](const ObjectReader& r) {
    return FirstError(
        {r.Read("required", out.Required), r.ReadList("pubkeys", out.PubKeys, DecodeString)});
  });
}

Status decodeRequest(std::string_view body, SendRequest& out) {
  return DecodeBody(body, "SendRequest", [&](const ObjectReader& r) {
    return FirstError({r.Read("to", out.To), r.Read("amount", out.Amount), r.Read("fee", out.Fee),
                       r.Read("change", out.Change), r.Read("passphrase", out.Passphrase)});
  });
}

Status decodeRequest(std::string_view body, SendManyRequest& out) {
  return DecodeBody(body, "SendManyRequest", [&](const ObjectReader& r) {
    return FirstError({r.ReadList("payments", out.Payments, DecodePayment), r.Read("fee", out.Fee),
                       r.Read("change", out.Change), r.Read("passphrase", out.Passphrase)});
  });
}

}  // namespace vlt::web
