// The JSON API handlers. Each one, in this order: the method (checked by the
// router, 405), the token where the call writes files or spends (401), the
// body (400 with the decoder's message, "EOF" for an empty body), then one
// service call whose error picks the status.
#include <fmt/format.h>

#include <initializer_list>
#include <utility>

#include "base/json.h"
#include "base/text.h"
#include "service/overview.h"
#include "service/service.h"
#include "chain/records.h"
#include "web/responses.h"
#include "web/server.h"

namespace vlt::web {
namespace {

// --- Request records. Missing keys keep zero values, unknown keys are
// ignored, keys match without regard to letter case, and only the first JSON
// value of the body is read. Values go to the service exactly as decoded.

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

// Reads `body` as the record `name`, filling it with `fill(reader, record)`.
template <class Record, class Fill>
Result<Record> Decode(std::string_view body, std::string_view name, Fill&& fill) {
  Result<Json> value = ParseJson(body);
  if (!value) return Fail(value.error());
  Result<ObjectReader> reader = ObjectReader::Open(*value, name);
  if (!reader) return Fail(reader.error());
  Record record;
  if (Status ok = fill(*reader, record); !ok) return Fail(ok.error());
  return record;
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

// The status of a failed service call: the first named error it is, else
// `otherwise`.
int StatusFor(const Error& error, std::initializer_list<std::pair<const ErrorKind*, int>> named,
              int otherwise) {
  for (const auto& [kind, status] : named) {
    if (error.Is(*kind)) return status;
  }
  return otherwise;
}

HttpResponse TokenRequired() { return writeJSONError(401, "wallet token required"); }

// Writes a record returned by a service call, or its error with the status
// `failure` picks.
template <class T, class Failure>
HttpResponse Answer(const Result<T>& result, int success, Failure&& failure) {
  if (!result) return writeJSONError(failure(result.error()), result.error().message());
  return writeJSON(success, result->ToJson());
}

int BadRequest(const Error&) { return 400; }
int WalletMissingOrBad(const Error& error) {
  return StatusFor(error, {{&service::ErrWalletNotFound, 404}}, 400);
}

}  // namespace

HttpResponse Server::handleAPIOverview(const HttpRequest& request, std::string_view) const {
  return Answer(service_.Overview(request.cancel), 200, [](const Error&) { return 502; });
}

HttpResponse Server::handleAPICreateWallet(const HttpRequest& request, std::string_view) const {
  if (!authorizedAPI(request, apiToken_)) return TokenRequired();
  auto body = Decode<CreateWalletRequest>(request.body, "CreateWalletRequest",
                                          [](const ObjectReader& r, CreateWalletRequest& out) {
                                            return r.Read("passphrase", out.Passphrase);
                                          });
  if (!body) return writeJSONError(400, body.error().message());
  return Answer(service_.CreateWallet(body->Passphrase), 201, BadRequest);
}

HttpResponse Server::handleAPIEncryptWallet(const HttpRequest& request, std::string_view) const {
  if (!authorizedAPI(request, apiToken_)) return TokenRequired();
  auto body = Decode<EncryptWalletRequest>(request.body, "EncryptWalletRequest",
                                           [](const ObjectReader& r, EncryptWalletRequest& out) {
                                             return r.Read("passphrase", out.Passphrase);
                                           });
  if (!body) return writeJSONError(400, body.error().message());
  return Answer(service_.EncryptWallet(body->Passphrase), 200, BadRequest);
}

HttpResponse Server::handleAPIChangePassphrase(const HttpRequest& request, std::string_view) const {
  if (!authorizedAPI(request, apiToken_)) return TokenRequired();
  auto body =
      Decode<ChangePassphraseRequest>(request.body, "ChangePassphraseRequest",
                                      [](const ObjectReader& r, ChangePassphraseRequest& out) {
                                        return FirstError({r.Read("old_passphrase", out.OldPassphrase),
                                                           r.Read("new_passphrase", out.NewPassphrase)});
                                      });
  if (!body) return writeJSONError(400, body.error().message());
  return Answer(service_.ChangePassphrase(body->OldPassphrase, body->NewPassphrase), 200,
                BadRequest);
}

HttpResponse Server::handleAPIRestoreWallet(const HttpRequest& request, std::string_view) const {
  if (!authorizedAPI(request, apiToken_)) return TokenRequired();
  auto body = Decode<RestoreWalletRequest>(
      request.body, "RestoreWalletRequest", [](const ObjectReader& r, RestoreWalletRequest& out) {
        return FirstError({r.Read("wallet_json", out.WalletJSON), r.Read("overwrite", out.Overwrite)});
      });
  if (!body) return writeJSONError(400, body.error().message());
  return Answer(service_.RestoreWallet(body->WalletJSON, body->Overwrite), 201,
                [](const Error& error) {
                  return StatusFor(error, {{&service::ErrWalletAlreadyExists, 409}}, 400);
                });
}

HttpResponse Server::handleAPITransaction(const HttpRequest&, std::string_view rest) const {
  std::string_view hash = TrimSpace(rest);
  if (hash.empty()) return writeJSONError(400, "transaction hash is required");
  Result<chain::TransactionDetail> detail = service_.TransactionDetail(hash);
  if (!detail) return writeJSONError(404, detail.error().message());
  return writeJSON(200, chain::ToJson(*detail));
}

HttpResponse Server::handleAPIAddUpstream(const HttpRequest& request, std::string_view) const {
  if (!authorizedAPI(request, apiToken_)) return TokenRequired();
  auto body = Decode<AddUpstreamRequest>(
      request.body, "AddUpstreamRequest", [](const ObjectReader& r, AddUpstreamRequest& out) {
        return FirstError({r.Read("name", out.Name), r.Read("url", out.URL),
                           r.Read("make_active", out.MakeActive)});
      });
  if (!body) return writeJSONError(400, body.error().message());
  return Answer(service_.AddUpstream(body->Name, body->URL, body->MakeActive), 201, BadRequest);
}

HttpResponse Server::handleAPISelectUpstream(const HttpRequest& request, std::string_view) const {
  if (!authorizedAPI(request, apiToken_)) return TokenRequired();
  auto body = Decode<SelectUpstreamRequest>(
      request.body, "SelectUpstreamRequest",
      [](const ObjectReader& r, SelectUpstreamRequest& out) { return r.Read("id", out.ID); });
  if (!body) return writeJSONError(400, body.error().message());
  return Answer(service_.SelectUpstream(body->ID), 200, BadRequest);
}

HttpResponse Server::handleAPICreateAddress(const HttpRequest& request, std::string_view) const {
  if (!authorizedAPI(request, apiToken_)) return TokenRequired();
  auto body = Decode<CreateAddressRequest>(
      request.body, "CreateAddressRequest", [](const ObjectReader& r, CreateAddressRequest& out) {
        return FirstError({r.Read("label", out.Label), r.Read("passphrase", out.Passphrase)});
      });
  if (!body) return writeJSONError(400, body.error().message());
  return Answer(service_.CreateAddress(body->Label, body->Passphrase), 201, WalletMissingOrBad);
}

HttpResponse Server::handleAPIImportKey(const HttpRequest& request, std::string_view) const {
  if (!authorizedAPI(request, apiToken_)) return TokenRequired();
  auto body = Decode<ImportPrivateKeyRequest>(
      request.body, "ImportPrivateKeyRequest",
      [](const ObjectReader& r, ImportPrivateKeyRequest& out) {
        return FirstError({r.Read("label", out.Label), r.Read("privkey_hex", out.PrivKeyHex),
                           r.Read("passphrase", out.Passphrase)});
      });
  if (!body) return writeJSONError(400, body.error().message());
  return Answer(service_.ImportPrivateKey(body->Label, body->PrivKeyHex, body->Passphrase), 201,
                WalletMissingOrBad);
}

HttpResponse Server::handleAPIMultiSigPreview(const HttpRequest& request, std::string_view) const {
  auto body = Decode<MultiSigPreviewRequest>(
      request.body, "MultiSigPreviewRequest",
      [](const ObjectReader& r, MultiSigPreviewRequest& out) {
        return FirstError(
            {r.Read("required", out.Required), r.ReadList("pubkeys", out.PubKeys, DecodeString)});
      });
  if (!body) return writeJSONError(400, body.error().message());
  return Answer(
      service_.PreviewMultiSig(body->Required, body->PubKeys.value_or(std::vector<std::string>{})),
      200, BadRequest);
}

HttpResponse Server::handleAPISend(const HttpRequest& request, std::string_view) const {
  if (!authorizedAPI(request, apiToken_)) return TokenRequired();
  auto body =
      Decode<SendRequest>(request.body, "SendRequest", [](const ObjectReader& r, SendRequest& out) {
        return FirstError({r.Read("to", out.To), r.Read("amount", out.Amount), r.Read("fee", out.Fee),
                           r.Read("change", out.Change), r.Read("passphrase", out.Passphrase)});
      });
  if (!body) return writeJSONError(400, body.error().message());
  return Answer(service_.Send(body->To, body->Amount, body->Fee, body->Change, body->Passphrase),
                200, WalletMissingOrBad);
}

HttpResponse Server::handleAPISendMany(const HttpRequest& request, std::string_view) const {
  if (!authorizedAPI(request, apiToken_)) return TokenRequired();
  auto body = Decode<SendManyRequest>(
      request.body, "SendManyRequest", [](const ObjectReader& r, SendManyRequest& out) {
        return FirstError({r.ReadList("payments", out.Payments, DecodePayment), r.Read("fee", out.Fee),
                           r.Read("change", out.Change), r.Read("passphrase", out.Passphrase)});
      });
  if (!body) return writeJSONError(400, body.error().message());
  return Answer(service_.SendMany(body->Payments.value_or(std::vector<service::PaymentRequest>{}),
                                  body->Fee, body->Change, body->Passphrase),
                200, WalletMissingOrBad);
}

}  // namespace vlt::web
