#include "web/server.h"

#include <fmt/format.h>

#include <charconv>

#include "base/json.h"
#include "base/secrets.h"
#include "base/text.h"
#include "service/overview.h"
#include "service/service.h"
#include "web/assets.h"
#include "web/guards.h"
#include "web/qr.h"
#include "web/responses.h"
#include "web/urls.h"

namespace vlt::web {
namespace {

constexpr std::string_view kReceiveScheme = "veltrium:";

// A file download: the bytes with their type and the name the browser saves
// them under.
HttpResponse Attachment(std::string_view content_type, std::string_view name, std::string data) {
  HttpResponse response = Content(200, content_type, std::move(data));
  response.SetHeader("Content-Disposition", "attachment; filename=" + Quote(name));
  return response;
}

// "size" for the QR image: a decimal integer in range, else the default.
int QRCodeSize(std::string_view value) {
  value = TrimSpace(value);
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  int size = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), size);
  if (value.empty() || ec != std::errc() || end != value.data() + value.size() ||
      size < kMinQRCodeSize || size > kMaxQRCodeSize) {
    return kDefaultQRCodeSize;
  }
  return size;
}

// Headers on every reply, the listener's own errors included.
// - Nothing this service answers may be framed by another page.
// - No page address (with its hashes and addresses) travels to another site
//   as a referrer. "same-origin" rather than "no-referrer": under the latter
//   browsers send "Origin: null" with our own form posts, which the origin
//   check could not tell from a foreign sandboxed page.
// - No other origin may embed a reply (an image, a script): together with
//   the cross-site check this keeps pages elsewhere from probing the wallet.
// - Pages, API replies and downloads carry wallet data: no cache keeps them,
//   and no browser reads them as another type than the one they declare.
const HeaderMap& CommonReplyHeaders() {
  static const HeaderMap headers = {
      {"Content-Security-Policy", "frame-ancestors 'none'"},
      {"Referrer-Policy", "same-origin"},
      {"Cross-Origin-Resource-Policy", "same-origin"},
      {"Cache-Control", "no-store"},
      {"X-Content-Type-Options", "nosniff"},
  };
  return headers;
}

// What a path reaches, for the checks made before routing.
struct PathAccess {
  // Needs a browser session (or the token headers) when a token is set.
  bool session;
  // A page, which a link on another site may open.
  bool page;
};

PathAccess AccessFor(std::string_view raw_path) {
  const std::string path = CleanURLPath(raw_path);
  // The JSON API applies its own token rules; health and the static files
  // (the sign-in page's style and icons) are open.
  if (path.starts_with("/api/") || path == "/healthz" || path.starts_with("/static/")) {
    return {false, false};
  }
  if (path == "/signin") return {false, true};
  if (path.starts_with("/download/") || path.starts_with("/receive/qr/")) return {true, false};
  // The pages, the forms (which only POST) and every other path, which the
  // home page answers with 404.
  return {true, true};
}

}  // namespace

// The route table. Exact paths unless marked as prefixes; the router sends
// every path no other row takes to "/", which answers only "/" itself.
const Server::RouteRow Server::kRoutes[] = {
    {"", "/static/", PathMatch::kPrefix, &Server::handleStatic},
    {"", "/", PathMatch::kExact, &Server::handleHome},
    {"", "/healthz", PathMatch::kExact, &Server::handleHealth},
    {"GET", "/download/wallet", PathMatch::kExact, &Server::handleDownloadWallet},
    {"GET", "/download/pubkeys", PathMatch::kExact, &Server::handleDownloadPubKeys},
    {"GET", "/download/backup/", PathMatch::kPrefix, &Server::handleDownloadBackup},
    {"GET", "/receive/qr/", PathMatch::kPrefix, &Server::handleReceiveQR},
    {"GET", "/tx/", PathMatch::kPrefix, &Server::handleTransactionPage},
    {"POST", "/wallet/create", PathMatch::kExact, &Server::handleFormCreateWallet},
    {"POST", "/wallet/encrypt", PathMatch::kExact, &Server::handleFormEncryptWallet},
    {"POST", "/wallet/changepassphrase", PathMatch::kExact, &Server::handleFormChangePassphrase},
    {"POST", "/wallet/restore", PathMatch::kExact, &Server::handleFormRestoreWallet},
    {"POST", "/upstream/add", PathMatch::kExact, &Server::handleFormAddUpstream},
    {"POST", "/upstream/select", PathMatch::kExact, &Server::handleFormSelectUpstream},
    {"POST", "/addresses/create", PathMatch::kExact, &Server::handleFormCreateAddress},
    {"POST", "/keys/import", PathMatch::kExact, &Server::handleFormImportKey},
    {"POST", "/multisig/preview", PathMatch::kExact, &Server::handleFormMultiSigPreview},
    {"POST", "/send", PathMatch::kExact, &Server::handleFormSend},
    {"", "/signin", PathMatch::kExact, &Server::handleSignIn},
    {"POST", "/signout", PathMatch::kExact, &Server::handleSignOut},
    {"GET", "/api/overview", PathMatch::kExact, &Server::handleAPIOverview},
    {"POST", "/api/wallet/create", PathMatch::kExact, &Server::handleAPICreateWallet},
    {"POST", "/api/wallet/encrypt", PathMatch::kExact, &Server::handleAPIEncryptWallet},
    {"POST", "/api/wallet/changepassphrase", PathMatch::kExact, &Server::handleAPIChangePassphrase},
    {"POST", "/api/wallet/restore", PathMatch::kExact, &Server::handleAPIRestoreWallet},
    {"GET", "/api/tx/", PathMatch::kPrefix, &Server::handleAPITransaction},
    {"POST", "/api/upstreams", PathMatch::kExact, &Server::handleAPIAddUpstream},
    {"POST", "/api/upstreams/select", PathMatch::kExact, &Server::handleAPISelectUpstream},
    {"POST", "/api/addresses", PathMatch::kExact, &Server::handleAPICreateAddress},
    {"POST", "/api/keys/import", PathMatch::kExact, &Server::handleAPIImportKey},
    {"POST", "/api/multisig/preview", PathMatch::kExact, &Server::handleAPIMultiSigPreview},
    {"POST", "/api/send", PathMatch::kExact, &Server::handleAPISend},
    {"POST", "/api/sendmany", PathMatch::kExact, &Server::handleAPISendMany},
};

Router Server::buildRouter() {
  std::vector<Route> routes;
  for (const RouteRow& row : kRoutes) {
    Handler handler = row.handler;
    routes.push_back({row.method, row.path, row.match,
                      [this, handler](const HttpRequest& request, std::string_view rest) {
                        return (this->*handler)(request, rest);
                      }});
  }
  return Router(std::move(routes));
}

Server::Server(service::Service& service, Templates templates, ServerOptions options)
    : service_(service),
      templates_(std::move(templates)),
      mux_(buildRouter()),
      apiToken_(TrimSpace(options.APIToken)),
      listenAddress_(std::move(options.ListenAddress)) {
  if (Result<HostPort> split = SplitHostPort(listenAddress_)) listenHost_ = split->host;
}

Server::~Server() = default;

Result<std::unique_ptr<Server>> Server::NewWithOptions(service::Service& service,
                                                       ServerOptions options) {
  Result<Templates> templates = Templates::Load();
  if (!templates) return Fail(templates.error());
  for (const char* page : {"home", "tx", "signin"}) {
    if (!templates->Has(page)) return Fail(fmt::format("templates: page {} is missing", page));
  }
  return std::unique_ptr<Server>(new Server(service, std::move(*templates), std::move(options)));
}

HttpResponse Server::Handle(const HttpRequest& request) const {
  const PathAccess access = AccessFor(request.path);
  HttpResponse response;
  if (!HostAllowed(request.Header("Host"), listenHost_)) {
    response = PlainTextError(421, "invalid host");
  } else if (IsCrossSiteFetch(request, access.page)) {
    response = PlainTextError(403, "cross-site request refused");
  } else if (IsCrossOriginPost(request)) {
    response = PlainTextError(403, "cross-origin request refused");
  } else if (access.session && !browserAuthorized(request)) {
    // Back to the page after signing in; a form's post cannot be replayed.
    std::string next = "/";
    if (request.method == "GET" || request.method == "HEAD") {
      next = PathEscape(request.path);
      if (!request.raw_query.empty()) next += "?" + request.raw_query;
    }
    response = signInPage(401, std::move(next), "");
  } else {
    response = mux_.Dispatch(request);
  }
  for (const auto& [name, value] : CommonReplyHeaders()) response.SetHeader(name, value);
  return response;
}

Status Server::Listen() {
  Result<bool> loopback = IsLoopbackListenAddress(listenAddress_);
  if (!loopback) return Fail(loopback.error());
  if (!*loopback && apiToken_.empty()) {
    return Fail(
        fmt::format("listen {}: refusing an address other machines can reach without an API token: "
                    "they could use the wallet, download its keys and spend (set -apitoken or "
                    "VLTWALLET_API_TOKEN, or listen on 127.0.0.1)",
                    listenAddress_));
  }
  reachable_ = !*loopback;
  listener_ =
      std::make_unique<HttpListener>([this](const HttpRequest& request) { return Handle(request); },
                                     ListenerOptions{.reply_headers = CommonReplyHeaders()});
  return listener_->Bind(listenAddress_);
}

int Server::Port() const { return listener_ ? listener_->port() : -1; }

Status Server::Serve() {
  if (!listener_) return Fail("serve: not listening");
  return listener_->Serve();
}

void Server::Stop() {
  if (listener_) listener_->Stop();
}

bool authorizedAPI(const HttpRequest& request, std::string_view apiToken) {
  if (apiToken.empty()) return true;
  std::string header = request.Header("X-VLTWallet-Token");
  std::string_view token = TrimSpace(header);
  if (!token.empty()) return ConstantTimeEqual(token, apiToken);
  std::string authorization = request.Header("Authorization");
  constexpr std::string_view kBearer = "Bearer ";
  if (!std::string_view(authorization).starts_with(kBearer)) return false;
  return ConstantTimeEqual(TrimSpace(std::string_view(authorization).substr(kBearer.size())),
                           apiToken);
}

bool Server::browserAuthorized(const HttpRequest& request) const {
  if (apiToken_.empty()) return true;
  for (const std::string& id : SessionCookieValues(request)) {
    if (sessions_.Valid(id)) return true;
  }
  // Scripts and tools may use the API's token headers instead.
  return authorizedAPI(request, apiToken_);
}

HttpResponse Server::handleSignIn(const HttpRequest& request, std::string_view) const {
  if (apiToken_.empty()) return NotFound();
  if (request.method == "GET" || request.method == "HEAD") {
    return signInPage(200, ParseQuery(request.raw_query).values.Get("next"), "");
  }
  if (request.method != "POST") {
    HttpResponse response = MethodNotAllowed();
    response.SetHeader("Allow", "GET, POST");
    return response;
  }
  Result<FormValues> form = ParseRequestForm(request);
  if (!form) return PlainTextError(400, form.error().message());
  std::string next = form->Get("next");
  if (!ConstantTimeEqual(TrimSpace(form->Get("token")), apiToken_)) {
    return signInPage(401, std::move(next), "sign-in failed: wrong token");
  }
  Result<std::string> id = sessions_.Create();
  if (!id) return signInPage(500, std::move(next), "sign-in failed: " + id.error().message());
  HttpResponse response = Redirect(request, 303, LocalRedirectTarget(next));
  response.SetHeader("Set-Cookie", SessionCookie(*id));
  return response;
}

HttpResponse Server::handleSignOut(const HttpRequest& request, std::string_view) const {
  if (apiToken_.empty()) return NotFound();
  for (const std::string& id : SessionCookieValues(request)) sessions_.End(id);
  HttpResponse response = Redirect(request, 303, "/signin");
  response.SetHeader("Set-Cookie", ExpiredSessionCookie());
  return response;
}

HttpResponse Server::handleStatic(const HttpRequest&, std::string_view rest) const {
  std::string path = "static/" + std::string(rest);
  std::optional<std::string_view> file = rest.empty() ? std::nullopt : FindEmbeddedFile(path);
  if (!file) return NotFound();
  return Content(200, ContentTypeForFile(path), std::string(*file));
}

HttpResponse Server::handleHealth(const HttpRequest& request, std::string_view) const {
  Result<service::Overview> overview = service_.Overview(request.cancel);
  if (!overview) {
    Json body = Json::object();
    body["error"] = overview.error().message();
    body["ok"] = false;
    return writeJSON(503, body);
  }
  const service::NodeStatus& node = overview->Node;
  Json body = Json::object();
  body["endpoint"] = node.Endpoint;
  body["error"] = node.Error;
  body["height"] = node.BestHeight;
  body["network"] = node.Network;
  body["ok"] = node.Online;
  return writeJSON(200, body);
}

HttpResponse Server::handleDownloadWallet(const HttpRequest&, std::string_view) const {
  Result<service::FileDownload> file = service_.WalletFile();
  if (!file) {
    return PlainTextError(file.error().Is(service::ErrWalletNotFound) ? 404 : 500,
                          file.error().message());
  }
  return Attachment("application/json", file->Name, std::move(file->Data));
}

HttpResponse Server::handleDownloadPubKeys(const HttpRequest&, std::string_view) const {
  Result<service::FileDownload> file = service_.PubKeysFile();
  if (!file) {
    return PlainTextError(file.error().Is(service::ErrWalletNotFound) ? 404 : 500,
                          file.error().message());
  }
  return Attachment("text/plain; charset=utf-8", file->Name, std::move(file->Data));
}

HttpResponse Server::handleDownloadBackup(const HttpRequest&, std::string_view rest) const {
  Result<service::FileDownload> file = service_.BackupFile(rest);
  if (!file) {
    return PlainTextError(file.error().Is(service::ErrBackupNotFound) ? 404 : 400,
                          file.error().message());
  }
  return Attachment("application/json", file->Name, std::move(file->Data));
}

HttpResponse Server::handleReceiveQR(const HttpRequest& request, std::string_view rest) const {
  std::string_view address = TrimSpace(rest);
  if (address.empty()) return NotFound();
  Result<service::KeySummary> key = service_.KeyByAddress(address);
  if (!key) return PlainTextError(404, key.error().message());
  int size = QRCodeSize(ParseQuery(request.raw_query).values.Get("size"));
  std::string text = std::string(kReceiveScheme) + std::string(TrimSpace(key->Address));
  Result<std::string> png = RenderQRCodePNG(text, size);
  if (!png) return PlainTextError(500, png.error().message());
  return Content(200, "image/png", std::move(*png));
}

}  // namespace vlt::web
