// The browser pages and their forms. Every form posts, calls one service
// operation and answers either 303 to "/?notice=..." or the home page again
// with status 400 and the error in the red banner. Form values are trimmed
// before use, passphrases included.
#include <fmt/format.h>

#include "base/text.h"
#include "service/overview.h"
#include "service/service.h"
#include "chain/records.h"
#include "web/responses.h"
#include "web/server.h"
#include "web/urls.h"
#include "web/view.h"

namespace vlt::web {
namespace {

constexpr std::string_view kHtml = "text/html; charset=utf-8";

// An overview that holds only the wallet path: the page then shows the
// first-run layout around the error banner.
service::Overview PathOnlyOverview(const service::Service& service) {
  service::Overview overview;
  overview.Wallet.Path = service.WalletPath();
  return overview;
}

// The three values are handed over by position, so their order has to match HomeQuery. The notice
// and error texts of the same query string are not part of it; handleHome reads those itself.
HomeQuery HomeQueryFrom(std::string_view raw_query) {
  FormValues query = ParseQuery(raw_query).values;
  return {query.Get("history"), query.Get("q"), query.Get("receive")};
}

// A form value, trimmed of blank characters.
std::string Field(const FormValues& form, std::string_view name) {
  return std::string(TrimSpace(form.Get(name)));
}

}  // namespace

// The view is taken by value because SignOut is filled in here, just before rendering: it is true
// when an API token is set. Handlers that render through this method need not set it themselves.
HttpResponse Server::renderPage(int status, std::string_view page, ViewData view) const {
  view.SignOut = !apiToken_.empty();
  return Content(status, kHtml, templates_.Render(page, view));
}

// Renders directly instead of through renderPage, so SignOut keeps its default, and asks the
// service for nothing, so no wallet data goes into this view. The return target passes through
// LocalRedirectTarget before the template sees it.
HttpResponse Server::signInPage(int status, std::string next, std::string error) const {
  ViewData view;
  view.Title = "Sign in - VLT Wallet";
  view.Now = Timestamp::Now();
  view.Error = std::move(error);
  view.SignInNext = LocalRedirectTarget(next);
  return Content(status, kHtml, templates_.Render("signin", view));
}

// A failed overview still gives a full page, with status 502, the wallet path and the service's
// error in the banner. The query string is not read in that case, so a notice or error carried in
// the URL cannot replace the service's message.
HttpResponse Server::handleHome(const HttpRequest& request, std::string_view) const {
  Result<service::Overview> overview = service_.Overview(request.cancel);
  if (!overview) {
    ViewData view = homeView(PathOnlyOverview(service_), {}, Timestamp::Now());
    view.Error = overview.error().message();
    return renderPage(502, "home", std::move(view));
  }
  FormValues query = ParseQuery(request.raw_query).values;
  ViewData view =
      homeView(std::move(*overview), HomeQueryFrom(request.raw_query), Timestamp::Now());
  // Picks up the text that formSuccess put into its redirect, which is how a notice survives from
  // the form post to this separate request.
  view.Notice = query.Get("notice");
  view.Error = query.Get("error");
  return renderPage(200, "home", std::move(view));
}

// The overview is fetched before the transaction, so when both would fail the answer is 502, not
// 404. Failures here are plain text rather than the home page with a banner.
HttpResponse Server::handleTransactionPage(const HttpRequest& request, std::string_view rest) const {
  std::string_view hash = TrimSpace(rest);
  if (hash.empty()) return NotFound();
  Result<service::Overview> overview = service_.Overview(request.cancel);
  if (!overview) return PlainTextError(502, overview.error().message());
  Result<chain::TransactionDetail> detail = service_.TransactionDetail(hash);
  if (!detail) return PlainTextError(404, detail.error().message());
  ViewData view = homeView(std::move(*overview), {}, Timestamp::Now());
  // The title has to be built before the next statement moves the detail, and its hash, into the
  // view.
  view.Title = "Transaction " + shortText(detail->TxHash);
  view.Transaction = std::move(*detail);
  return renderPage(200, "tx", std::move(view));
}

// The overview is fetched anew, after the form's action has run. If that fails too, its own error
// is dropped: the page falls back to the wallet path, and the status stays 400 with the form's
// message, which is what the user needs to see.
HttpResponse Server::renderFormFailure(std::string message) const {
  Result<service::Overview> overview = service_.Overview();
  ViewData view =
      homeView(overview ? std::move(*overview) : PathOnlyOverview(service_), {}, Timestamp::Now());
  view.Error = std::move(message);
  return renderPage(400, "home", std::move(view));
}

HttpResponse Server::formSuccess(const HttpRequest& request, std::string_view notice) const {
  // A 303 makes the browser fetch the home page with GET, so reloading it does not post the form
  // again. Without the escaping, an "&" in the notice would end the value early.
  return Redirect(request, 303, "/?notice=" + QueryEscape(notice));
}

// A body that cannot be parsed is answered in plain text and the action never runs. An action's
// error goes to the home page behind the prefix: "send failed" and "no funds" become "send failed:
// no funds".
HttpResponse Server::runForm(const HttpRequest& request, std::string_view failurePrefix,
                             const FormAction& action) const {
  Result<FormValues> form = ParseRequestForm(request);
  if (!form) return PlainTextError(400, form.error().message());
  Result<std::string> notice = action(*form);
  if (!notice)
    return renderFormFailure(fmt::format("{}: {}", failurePrefix, notice.error().message()));
  return formSuccess(request, *notice);
}

namespace {

// Turns a service result into the notice of its form, or its error.
template <class T>
Result<std::string> NoticeOr(const Result<T>& result, std::string notice) {
  // The service call has already finished when this runs, as it is an argument. A successful
  // result's value is discarded.
  if (!result) return Fail(result.error());
  return notice;
}

}  // namespace

HttpResponse Server::handleFormCreateWallet(const HttpRequest& request, std::string_view) const {
  return runForm(request, "wallet create failed", [this](const FormValues& f) {
    return NoticeOr(service_.CreateWallet(Field(f, "passphrase")), "Wallet created.");
  });
}

HttpResponse Server::handleFormEncryptWallet(const HttpRequest& request, std::string_view) const {
  return runForm(request, "wallet encryption failed", [this](const FormValues& f) {
    return NoticeOr(service_.EncryptWallet(Field(f, "passphrase")), "Wallet encryption enabled.");
  });
}

HttpResponse Server::handleFormChangePassphrase(const HttpRequest& request,
                                                std::string_view) const {
  return runForm(request, "passphrase change failed", [this](const FormValues& f) {
    // Both passphrases are trimmed just as on creation, so " abc " typed there and "abc" typed
    // here are the same. Trimming in one form alone would lock such a user out.
    return NoticeOr(
        service_.ChangePassphrase(Field(f, "old_passphrase"), Field(f, "new_passphrase")),
        "Wallet passphrase updated.");
  });
}

HttpResponse Server::handleFormCreateAddress(const HttpRequest& request, std::string_view) const {
  return runForm(request, "address create failed", [this](const FormValues& f) {
    return NoticeOr(service_.CreateAddress(Field(f, "label"), Field(f, "passphrase")),
                    "New receive address created.");
  });
}

HttpResponse Server::handleFormImportKey(const HttpRequest& request, std::string_view) const {
  return runForm(request, "private key import failed", [this](const FormValues& f) {
    return NoticeOr(
        service_.ImportPrivateKey(Field(f, "label"), Field(f, "privkey"), Field(f, "passphrase")),
        "Private key imported.");
  });
}

HttpResponse Server::handleFormAddUpstream(const HttpRequest& request, std::string_view) const {
  return runForm(request, "upstream add failed", [this](const FormValues& f) {
    // Browsers send "on" for a ticked checkbox without a value of its own and leave an unticked
    // one out; any other text counts as false.
    return NoticeOr(
        service_.AddUpstream(Field(f, "name"), Field(f, "url"), Field(f, "make_active") == "on"),
        "Node endpoint saved.");
  });
}

HttpResponse Server::handleFormSelectUpstream(const HttpRequest& request, std::string_view) const {
  return runForm(request, "upstream switch failed", [this](const FormValues& f) {
    return NoticeOr(service_.SelectUpstream(Field(f, "upstream_id")), "Node endpoint switched.");
  });
}

HttpResponse Server::handleFormSend(const HttpRequest& request, std::string_view) const {
  // The return type is spelled out because the branches return different types, which the compiler
  // could not deduce from.
  return runForm(request, "send failed", [this](const FormValues& f) -> Result<std::string> {
    Result<service::SendResponse> sent =
        service_.Send(Field(f, "to"), Field(f, "amount"), Field(f, "fee"), Field(f, "change"),
                      Field(f, "passphrase"));
    if (!sent) return Fail(sent.error());
    // The node answered but kept the transaction out: nothing was sent.
    if (!sent->Accepted) {
      // With the ID "ab12" the banner reads "send failed: the node did not accept the transaction
      // ab12".
      std::string refusal = "the node did not accept the transaction";
      if (!sent->TxID.empty()) refusal += " " + sent->TxID;
      return Fail(refusal);
    }
    return "Transaction sent: " + sent->TxID;
  });
}

// Repeats the steps of runForm because its action receives just the form values, while this form
// also needs the uploaded file from the request.
HttpResponse Server::handleFormRestoreWallet(const HttpRequest& request, std::string_view) const {
  constexpr std::string_view kPrefix = "wallet restore failed";
  Result<FormValues> form = ParseRequestForm(request);
  if (!form) return PlainTextError(400, form.error().message());
  Result<const FormPart*> file = RequestFormFile(request, "walletfile");
  if (!file) return renderFormFailure(fmt::format("{}: {}", kPrefix, file.error().message()));
  bool overwrite = Field(*form, "overwrite") == "on";
  Result<service::WalletSummary> restored = service_.RestoreWallet((*file)->content, overwrite);
  if (!restored) {
    return renderFormFailure(fmt::format("{}: {}", kPrefix, restored.error().message()));
  }
  return formSuccess(
      request, overwrite ? "Wallet restored and previous wallet archived." : "Wallet restored.");
}

// Answers with the page itself instead of a redirect, since the preview and the typed input have
// to appear in it. The overview is fetched whether or not the preview worked.
HttpResponse Server::handleFormMultiSigPreview(const HttpRequest& request, std::string_view) const {
  Result<FormValues> form = ParseRequestForm(request);
  if (!form) return PlainTextError(400, form.error().message());
  const std::string keyText = Field(*form, "pubkeys");
  const std::int64_t required = parseMultiSigRequired(form->Get("required"));
  Result<service::MultiSigPreviewResult> preview =
      service_.PreviewMultiSig(required, parseMultiSigPubKeys(keyText));

  Result<service::Overview> overview = service_.Overview(request.cancel);
  // A failed overview decides the status first: 502 even when the preview failed too. Otherwise it
  // is 200 for a good preview and 400 for a bad one.
  int status = !overview ? 502 : preview ? 200 : 400;
  HomeQuery query = preview ? HomeQueryFrom(request.raw_query) : HomeQuery{};
  ViewData view = homeView(overview ? std::move(*overview) : PathOnlyOverview(service_), query,
                           Timestamp::Now());
  // Set on success and failure alike, so the user can correct the keys without typing them again.
  view.MultiSigPubKeys = keyText;
  view.MultiSigRequired = required;
  if (preview) {
    view.MultiSigPreview = std::move(*preview);
    if (!overview) view.Error = overview.error().message();
  } else {
    // When both calls failed, the banner shows the preview's error although the status is 502.
    view.Error = "multisig preview failed: " + preview.error().message();
  }
  return renderPage(status, "home", std::move(view));
}

}  // namespace vlt::web
