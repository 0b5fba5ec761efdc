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
#include "web/api_requests.h"
#include "web/responses.h"
#include "web/server.h"

namespace vlt::web {
namespace {

// The status of a failed service call: the first named error it is, else
// `otherwise`.
int StatusFor(const Error& error, std::initializer_list<std::pair<const ErrorKind*, int>> named,
              int otherwise) {
  // The order of the pairs matters when an error is of more than one kind, because the first match
  // wins.
  for (const auto& [kind, status] : named) {
    if (error.Is(*kind)) return status;
  }
  return otherwise;
}

// A missing token and a wrong one get the same answer, since the handlers only learn from
// authorizedAPI that the check failed.
HttpResponse TokenRequired() { return writeJSONError(401, "wallet token required"); }
// A body that does not decode (web/api_requests.h).
HttpResponse BadBody(const Error& error) { return writeJSONError(400, error.message()); }

// Writes a record returned by a service call, or its error with the status
// `failure` picks.
template <class T, class Failure>
HttpResponse Answer(const Result<T>& result, int success, Failure&& failure) {
  // `failure` is called only here, so it can rely on having an error. The service's own message
  // goes to the client unchanged, whatever status is picked.
  if (!result) return writeJSONError(failure(result.error()), result.error().message());
  // T needs a ToJson member. A record written by a free function, such as the transaction detail
  // below, cannot go through Answer.
  return writeJSON(success, result->ToJson());
}

// For calls where the kind of error makes no difference to the status.
int BadRequest(const Error&) { return 400; }
// For calls that work on an existing wallet: 404 lets a client tell a wallet that is not there
// from input it has to correct, which gets 400.
int WalletMissingOrBad(const Error& error) {
  return StatusFor(error, {{&service::ErrWalletNotFound, 404}}, 400);
}

}  // namespace

// Needs neither token nor body. It is the one handler here that passes the request's cancel on to
// the service, and each failure is answered with 502, the status for a gateway whose upstream
// failed.
HttpResponse Server::handleAPIOverview(const HttpRequest& request, std::string_view) const {
  return Answer(service_.Overview(request.cancel), 200, [](const Error&) { return 502; });
}

HttpResponse Server::handleAPICreateWallet(const HttpRequest& request, std::string_view) const {
  // Checked before the body is decoded, so a caller without the token gets 401 even for malformed
  // JSON and never sees a decoder message. Keep this order in each handler that asks for a token.
  if (!authorizedAPI(request, apiToken_)) return TokenRequired();
  CreateWalletRequest body;
  // The type of `body` selects the decodeRequest overload. After a failure the record may be
  // partly filled, so the handler has to return before using it.
  if (Status s = decodeRequest(request.body, body); !s) return BadBody(s.error());
  return Answer(service_.CreateWallet(body.Passphrase), 201, BadRequest);
}

// Success is 200 rather than 201 because an existing wallet is changed. A missing wallet is
// answered with 400 like every other error here, not with 404 as in handleAPICreateAddress.
HttpResponse Server::handleAPIEncryptWallet(const HttpRequest& request, std::string_view) const {
  if (!authorizedAPI(request, apiToken_)) return TokenRequired();
  EncryptWalletRequest body;
  if (Status s = decodeRequest(request.body, body); !s) return BadBody(s.error());
  return Answer(service_.EncryptWallet(body.Passphrase), 200, BadRequest);
}

// A passphrase the body leaves out reaches the service as an empty string, not as a decoding
// error.
HttpResponse Server::handleAPIChangePassphrase(const HttpRequest& request, std::string_view) const {
  if (!authorizedAPI(request, apiToken_)) return TokenRequired();
  ChangePassphraseRequest body;
  if (Status s = decodeRequest(request.body, body); !s) return BadBody(s.error());
  return Answer(service_.ChangePassphrase(body.OldPassphrase, body.NewPassphrase), 200,
                BadRequest);
}

// The wallet travels as a JSON string that itself holds JSON text, so its contents are not decoded
// with the request body. Without "overwrite" the flag stays false.
HttpResponse Server::handleAPIRestoreWallet(const HttpRequest& request, std::string_view) const {
  if (!authorizedAPI(request, apiToken_)) return TokenRequired();
  RestoreWalletRequest body;
  if (Status s = decodeRequest(request.body, body); !s) return BadBody(s.error());
  return Answer(service_.RestoreWallet(body.WalletJSON, body.Overwrite), 201,
                [](const Error& error) {
                  // 409 sets a wallet that is already there apart from text that cannot be
                  // restored, which gets 400.
                  return StatusFor(error, {{&service::ErrWalletAlreadyExists, 409}}, 400);
                });
}

HttpResponse Server::handleAPITransaction(const HttpRequest&, std::string_view rest) const {
  // `hash` is a view into `rest`, trimmed so that a path ending in blanks alone counts as empty
  // and gets 400.
  std::string_view hash = TrimSpace(rest);
  if (hash.empty()) return writeJSONError(400, "transaction hash is required");
  Result<chain::TransactionDetail> detail = service_.TransactionDetail(hash);
  if (!detail) return writeJSONError(404, detail.error().message());
  return writeJSON(200, chain::ToJson(*detail));
}

HttpResponse Server::handleAPIAddUpstream(const HttpRequest& request, std::string_view) const {
  if (!authorizedAPI(request, apiToken_)) return TokenRequired();
  AddUpstreamRequest body;
  if (Status s = decodeRequest(request.body, body); !s) return BadBody(s.error());
  // "make_active" is false when left out, so a client has to ask for the switch explicitly.
  return Answer(service_.AddUpstream(body.Name, body.URL, body.MakeActive), 201, BadRequest);
}

HttpResponse Server::handleAPISelectUpstream(const HttpRequest& request, std::string_view) const {
  if (!authorizedAPI(request, apiToken_)) return TokenRequired();
  SelectUpstreamRequest body;
  if (Status s = decodeRequest(request.body, body); !s) return BadBody(s.error());
  return Answer(service_.SelectUpstream(body.ID), 200, BadRequest);
}

HttpResponse Server::handleAPICreateAddress(const HttpRequest& request, std::string_view) const {
  if (!authorizedAPI(request, apiToken_)) return TokenRequired();
  CreateAddressRequest body;
  if (Status s = decodeRequest(request.body, body); !s) return BadBody(s.error());
  return Answer(service_.CreateAddress(body.Label, body.Passphrase), 201, WalletMissingOrBad);
}

HttpResponse Server::handleAPIImportKey(const HttpRequest& request, std::string_view) const {
  if (!authorizedAPI(request, apiToken_)) return TokenRequired();
  ImportPrivateKeyRequest body;
  if (Status s = decodeRequest(request.body, body); !s) return BadBody(s.error());
  return Answer(service_.ImportPrivateKey(body.Label, body.PrivKeyHex, body.Passphrase), 201,
                WalletMissingOrBad);
}

HttpResponse Server::handleAPIMultiSigPreview(const HttpRequest& request, std::string_view) const {
  MultiSigPreviewRequest body;
  if (Status s = decodeRequest(request.body, body); !s) return BadBody(s.error());
  // A body without "pubkeys" leaves the optional empty. value_or turns that into an empty list, so
  // the service sees no difference between a missing list and one without entries.
  return Answer(
      service_.PreviewMultiSig(body.Required, body.PubKeys.value_or(std::vector<std::string>{})),
      200, BadRequest);
}

HttpResponse Server::handleAPISend(const HttpRequest& request, std::string_view) const {
  if (!authorizedAPI(request, apiToken_)) return TokenRequired();
  SendRequest body;
  if (Status s = decodeRequest(request.body, body); !s) return BadBody(s.error());
  // Amount and fee are passed on as the text the client sent. A JSON number such as 0.1 already
  // fails in decodeRequest with 400, so no rounding through floating point happens here.
  return Answer(service_.Send(body.To, body.Amount, body.Fee, body.Change, body.Passphrase),
                200, WalletMissingOrBad);
}

HttpResponse Server::handleAPISendMany(const HttpRequest& request, std::string_view) const {
  if (!authorizedAPI(request, apiToken_)) return TokenRequired();
  SendManyRequest body;
  if (Status s = decodeRequest(request.body, body); !s) return BadBody(s.error());
  // As with the public keys above, missing payments become an empty list that the service has to
  // judge.
  return Answer(service_.SendMany(body.Payments.value_or(std::vector<service::PaymentRequest>{}),
                                  body.Fee, body.Change, body.Passphrase),
                200, WalletMissingOrBad);
}

}  // namespace vlt::web
