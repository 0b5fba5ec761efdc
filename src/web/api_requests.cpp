/*
 * Turns the body of each API call into its typed record. The handlers call decodeRequest, overload
 * resolution picks the decoder by the record's type, and DecodeJsonRecord hands that decoder's
 * lambda a reader for the JSON object. The lambda copies the named members into `out` and returns
 * a Status; lists pass an element decoder, DecodeString or DecodePayment, to ReadList. No state is
 * shared between calls, and no value is checked beyond its JSON type.
 */
#include "web/api_requests.h"

#include <fmt/format.h>

#include "base/json.h"
#include "base/json_record.h"

namespace vlt::web {
namespace {

// Element decoder for lists of strings. There is no conversion: a number, an object or null in the
// list fails with a message built from the JSON type found and `field`.
Result<std::string> DecodeString(const Json& value, std::string_view field) {
  if (!value.is_string()) {
    return Fail(fmt::format("json: cannot unmarshal {} into field {} of type string",
                            JsonTypeName(value), field));
  }
  return value.get<std::string>();
}

// Element decoder for "payments". An element that cannot be opened as an object fails before any
// member is read; a payment without "to" or "amount" passes with that text empty.
Result<service::PaymentRequest> DecodePayment(const Json& value, std::string_view field) {
  Result<ObjectReader> reader = ObjectReader::Open(value, field);
  if (!reader) return Fail(reader.error());
  service::PaymentRequest payment;
  // Both reads run before FirstError looks at their results, so a bad "to" does not stop "amount"
  // from being read.
  if (Status ok = FirstError({reader->Read("to", payment.To), reader->Read("amount", payment.Amount)});
      !ok) {
    return Fail(ok.error());
  }
  return payment;
}

}  // namespace

Status decodeRequest(std::string_view body, CreateWalletRequest& out) {
  // The record name is the prefix of the field in error messages, as in "SendRequest.amount", so
  // clients see it.
  return DecodeJsonRecord(body, "CreateWalletRequest", [&](const ObjectReader& r) {
    return r.Read("passphrase", out.Passphrase);
  });
}

Status decodeRequest(std::string_view body, EncryptWalletRequest& out) {
  return DecodeJsonRecord(body, "EncryptWalletRequest", [&](const ObjectReader& r) {
    return r.Read("passphrase", out.Passphrase);
  });
}

Status decodeRequest(std::string_view body, ChangePassphraseRequest& out) {
  return DecodeJsonRecord(body, "ChangePassphraseRequest", [&](const ObjectReader& r) {
    // The braces evaluate the reads from left to right, and all of them run even if the first
    // fails. That is why `out` can hold later members after an error.
    return FirstError(
        {r.Read("old_passphrase", out.OldPassphrase), r.Read("new_passphrase", out.NewPassphrase)});
  });
}

Status decodeRequest(std::string_view body, RestoreWalletRequest& out) {
  return DecodeJsonRecord(body, "RestoreWalletRequest", [&](const ObjectReader& r) {
    // "wallet_json" has to be a string; a wallet written directly as a nested object is refused as
    // the wrong type.
    return FirstError({r.Read("wallet_json", out.WalletJSON), r.Read("overwrite", out.Overwrite)});
  });
}

Status decodeRequest(std::string_view body, CreateAddressRequest& out) {
  return DecodeJsonRecord(body, "CreateAddressRequest", [&](const ObjectReader& r) {
    return FirstError({r.Read("label", out.Label), r.Read("passphrase", out.Passphrase)});
  });
}

Status decodeRequest(std::string_view body, ImportPrivateKeyRequest& out) {
  return DecodeJsonRecord(body, "ImportPrivateKeyRequest", [&](const ObjectReader& r) {
    return FirstError({r.Read("label", out.Label), r.Read("privkey_hex", out.PrivKeyHex),
                       r.Read("passphrase", out.Passphrase)});
  });
}

Status decodeRequest(std::string_view body, AddUpstreamRequest& out) {
  return DecodeJsonRecord(body, "AddUpstreamRequest", [&](const ObjectReader& r) {
    return FirstError(
        {r.Read("name", out.Name), r.Read("url", out.URL), r.Read("make_active", out.MakeActive)});
  });
}

Status decodeRequest(std::string_view body, SelectUpstreamRequest& out) {
  return DecodeJsonRecord(body, "SelectUpstreamRequest",
                          [&](const ObjectReader& r) { return r.Read("id", out.ID); });
}

Status decodeRequest(std::string_view body, MultiSigPreviewRequest& out) {
  return DecodeJsonRecord(body, "MultiSigPreviewRequest", [&](const ObjectReader& r) {
    // "required" has to be a JSON number, while the keys are text that DecodeString takes one by
    // one.
    return FirstError(
        {r.Read("required", out.Required), r.ReadList("pubkeys", out.PubKeys, DecodeString)});
  });
}

Status decodeRequest(std::string_view body, SendRequest& out) {
  return DecodeJsonRecord(body, "SendRequest", [&](const ObjectReader& r) {
    // Amount and fee are read as strings, so "0.5" in quotes is accepted and a bare 0.5 is not.
    return FirstError({r.Read("to", out.To), r.Read("amount", out.Amount), r.Read("fee", out.Fee),
                       r.Read("change", out.Change), r.Read("passphrase", out.Passphrase)});
  });
}

Status decodeRequest(std::string_view body, SendManyRequest& out) {
  return DecodeJsonRecord(body, "SendManyRequest", [&](const ObjectReader& r) {
    // The fee, change and passphrase are given once for the whole list, not per payment.
    return FirstError({r.ReadList("payments", out.Payments, DecodePayment), r.Read("fee", out.Fee),
                       r.Read("change", out.Change), r.Read("passphrase", out.Passphrase)});
  });
}

}  // namespace vlt::web
