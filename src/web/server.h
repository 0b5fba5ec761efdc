// The local web service behind `vltwallet serve`: one HTTP listener that
// carries the browser interface (pages and form posts), the downloads, the
// receive QR image and the JSON API the desktop client drives.
//
// `Server` owns the route table (one row per method and path, each with a
// named handler), the parsed page templates and the API token. It holds no
// per-request state: every handler parses its request, calls one operation
// of the shared `service::Service` (or an overview plus one operation) and
// renders the result. Handle() may run on many threads at once; the
// service's mutex serialises the file work.
//
// Before routing, every request passes the checks that keep other web
// sites out (see guards.h). When an API token is configured, the browser
// interface (pages, forms, downloads, the QR image) also needs a session
// from the sign-in page, or the token headers of the API; the JSON API
// keeps its own token rules, and health and the static files stay open.
// Every answer carries headers that forbid framing, referrer leaks,
// cross-origin embedding, caching and content sniffing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "web/http.h"
#include "web/router.h"
#include "web/sessions.h"
#include "web/templates.h"
#include "web/view.h"

namespace vlt::service {
class Service;
}

namespace vlt::web {

class FormValues;

struct ServerOptions {
  // Required on the API calls that write files or spend; trimmed, and an
  // empty token requires none.
  std::string APIToken;
  // The address the service listens on, "127.0.0.1:19709". Its host is
  // accepted in Host headers besides IP literals and "localhost".
  std::string ListenAddress = "127.0.0.1:19709";
};

class Server {
 public:
  // Parses the embedded templates (an error in them is returned) and
  // registers the routes. `service` must outlive the server.
  [[nodiscard]] static Result<std::unique_ptr<Server>> NewWithOptions(service::Service& service,
                                                        ServerOptions options);
  ~Server();

  // The whole pipeline for one request: host and origin checks, routing,
  // the handler, the common headers.
  HttpResponse Handle(const HttpRequest& request) const;

  // Binds the listen address; "listen tcp ADDRESS: REASON" on failure. An
  // address that is not loopback is refused unless a token is configured,
  // as every machine that reaches it could otherwise use the wallet.
  [[nodiscard]] Status Listen();
  // After Listen: whether other machines can reach the service (its
  // traffic then crosses the network as plain HTTP).
  bool ReachableFromOtherMachines() const { return reachable_; }
  // The bound port (after Listen).
  int Port() const;
  // Serves plain HTTP until Stop() or the end of the process.
  [[nodiscard]] Status Serve();
  void Stop();

 private:
  Server(service::Service& service, Templates templates, ServerOptions options);

  using Handler = HttpResponse (Server::*)(const HttpRequest&, std::string_view rest) const;
  struct RouteRow {
    const char* method;
    const char* path;
    PathMatch match;
    Handler handler;
  };
  static const RouteRow kRoutes[];
  Router buildRouter();

  // --- Files, health and images (server.cpp).
  HttpResponse handleStatic(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleHealth(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleDownloadWallet(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleDownloadPubKeys(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleDownloadBackup(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleReceiveQR(const HttpRequest&, std::string_view rest) const;

  // --- JSON API (api.cpp).
  HttpResponse handleAPIOverview(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleAPICreateWallet(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleAPIEncryptWallet(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleAPIChangePassphrase(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleAPIRestoreWallet(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleAPITransaction(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleAPIAddUpstream(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleAPISelectUpstream(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleAPICreateAddress(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleAPIImportKey(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleAPIMultiSigPreview(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleAPISend(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleAPISendMany(const HttpRequest&, std::string_view rest) const;

  // --- Browser pages and forms (pages.cpp).
  HttpResponse handleHome(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleTransactionPage(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleFormCreateWallet(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleFormEncryptWallet(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleFormChangePassphrase(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleFormRestoreWallet(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleFormAddUpstream(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleFormSelectUpstream(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleFormCreateAddress(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleFormImportKey(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleFormMultiSigPreview(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleFormSend(const HttpRequest&, std::string_view rest) const;

  // --- Sign-in when a token is configured (server.cpp). Without a token
  // both routes answer 404.
  HttpResponse handleSignIn(const HttpRequest&, std::string_view rest) const;
  HttpResponse handleSignOut(const HttpRequest&, std::string_view rest) const;
  // Whether a browser route may be used: no token configured, a live
  // session cookie, or the API's token headers.
  bool browserAuthorized(const HttpRequest& request) const;

  // The sign-in page with `status`, returning to LocalRedirectTarget(next)
  // after sign-in (pages.cpp).
  HttpResponse signInPage(int status, std::string next, std::string error) const;
  // A page template rendered as HTML with `status`; pages get the sign-out
  // button when a token is configured.
  HttpResponse renderPage(int status, std::string_view page, ViewData view) const;

  // Runs a simple form: parse it (400 plain text when it is not a form),
  // call `action`, then redirect with the notice it returns or re-render
  // the home page with "failurePrefix: error".
  using FormAction = std::function<Result<std::string>(const FormValues&)>;
  HttpResponse runForm(const HttpRequest& request, std::string_view failurePrefix,
                       const FormAction& action) const;
  // A form that failed: the home page again, status 400, with the banner.
  HttpResponse renderFormFailure(std::string message) const;
  // 303 to "/?notice=..." after a form succeeded.
  HttpResponse formSuccess(const HttpRequest& request, std::string_view notice) const;

  service::Service& service_;
  Templates templates_;
  Router mux_;
  std::string apiToken_;
  std::string listenHost_;
  std::string listenAddress_;
  bool reachable_ = false;
  // The browser sessions; used only when a token is configured.
  mutable SessionStore sessions_;
  std::unique_ptr<HttpListener> listener_;
};

// Whether the request may use the token-protected API calls: always when
// no token is configured; otherwise when the X-VLTWallet-Token header,
// trimmed, equals the token, or, when that header is absent or blank, when
// the Authorization header is "Bearer " followed by the token (trimmed).
// Tokens are compared in constant time.
bool authorizedAPI(const HttpRequest& request, std::string_view apiToken);

}  // namespace vlt::web
