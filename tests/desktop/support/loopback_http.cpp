/*
 * Turns Qt's asynchronous network calls into blocking ones: both public functions go through
 * exchange(), which checks the host, sends the request and spins a local event loop until the
 * reply finishes. Other timers and slots of the calling thread can run during that loop.
 */
#include "support/loopback_http.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace vltqt::testing {

namespace {

bool isLoopback(const QUrl& url) {
    const QString host = url.host();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost");
}

HttpResult exchange(const QUrl& url, const QByteArray* json, int timeoutMs) {
    HttpResult result;
    if (!isLoopback(url)) {
        result.error = QStringLiteral("refusing a non-loopback URL: ") + url.toString();
        return result;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = nullptr;
    if (json != nullptr) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        reply = manager.post(request, *json);
    } else {
        reply = manager.get(request);
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit the signal again, and exec() would then
    // never return.
    if (!reply->isFinished()) loop.exec();
    // Without an HTTP response the attribute is an invalid QVariant, which converts to 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    // Qt also reports statuses such as 404 as errors, so status and error can both be set.
    if (reply->error() != QNetworkReply::NoError) result.error = reply->errorString();
    delete reply;
    return result;
}

}  // namespace

HttpResult httpGet(const QUrl& url, int timeoutMs) { return exchange(url, nullptr, timeoutMs); }

HttpResult httpPostJson(const QUrl& url, const QByteArray& json, int timeoutMs) {
    return exchange(url, &json, timeoutMs);
}

}  // namespace vltqt::testing
