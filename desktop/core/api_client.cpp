/*
 * Turns each wallet operation into one HTTP request and its finished reply into a signal. GETs go
 * through get() and have a finish handler each, since each uses its body differently; POSTs share
 * post() and handlePostReply(), which reports a failure or calls the member function chosen when
 * the request was made. Handlers schedule the reply's deletion first, then read the body, then
 * test for an error, so no way out leaks the reply. The shared state is the base URL, read as a
 * request is built, and the overview flag.
 */
#include "core/api_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "core/records_json.h"

namespace vltqt {

namespace {

// get() and post() both build their requests here, which is what puts every operation under the
// same time limit.
QNetworkRequest requestFor(const QUrl& url) {
    QNetworkRequest request(url);
    // Without a limit a reply that never completes would leave the overview
    // flag set for good, and no overview would ever be asked for again.
    request.setTransferTimeout(ApiClient::kTransferTimeoutMs);
    return request;
}

// The network layer's text for a failed reply. The client never aborts a
// request itself, so a cancelled one is one whose transfer time-out fired;
// Qt calls that "Operation canceled", which would tell the user nothing.
QString networkErrorText(const QNetworkReply& reply) {
    if (reply.error() == QNetworkReply::OperationCanceledError) {
        // 300000 ms / 1000 gives 300; the division is integral, so a limit that is not a whole
        // number of seconds would be reported rounded down.
        return QStringLiteral("the request timed out after %1 seconds")
            .arg(ApiClient::kTransferTimeoutMs / 1000);
    }
    return reply.errorString();
}

// The whole reply body. A reply given up by its time-out is already closed,
// and reading it would only draw a warning from Qt.
QByteArray readBody(QNetworkReply& reply) {
    return reply.isOpen() ? reply.readAll() : QByteArray();
}

// The message for a failed POST: the service's own error text when the body
// carries one, else the network layer's text.
QString postFailureMessage(const QNetworkReply& reply, const QByteArray& body) {
    // Starts from the network text and replaces it only with something non-blank, so the message
    // is never emptied by the body. {"error":" bad label "} gives "bad label"; {"error":""} and
    // {"error":5} keep the network text, because toString() yields an empty string for a
    // non-string value.
    QString message = networkErrorText(reply);
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        const QString error = document.object().value(QLatin1String("error")).toString().trimmed();
        if (!error.isEmpty()) message = error;
    } else {
        // Reached for anything that is not a JSON object, including plain text and a JSON array,
        // which is shown raw. An empty body leaves the network text standing.
        const QString text = QString::fromUtf8(body).trimmed();
        if (!text.isEmpty()) message = text;
    }
    return message;
}

}  // namespace

ApiClient::ApiClient(QObject* parent)
    : QObject(parent),
      network_(new QNetworkAccessManager(this)),
      baseUrl_(QStringLiteral("http://127.0.0.1:19709")) {
    // Done in the constructor so that the record types are registered before anyone can connect to
    // this object's signals.
    registerRecordMetaTypes();
}

ApiClient::~ApiClient() = default;

QUrl ApiClient::baseUrl() const { return baseUrl_; }

// Affects later requests only; those already sent keep the URL they were built with.
void ApiClient::setBaseUrl(const QUrl& url) { baseUrl_ = url; }

bool ApiClient::overviewInFlight() const { return overviewInFlight_; }

QUrl ApiClient::urlFor(const QString& path) const {
    return baseUrl_.resolved(QUrl(path, QUrl::TolerantMode));
}

// The caller must connect to finished, and its handler must release the reply.
QNetworkReply* ApiClient::get(const QString& path) {
    return network_->get(requestFor(urlFor(path)));
}

void ApiClient::post(const QString& path, const QJsonObject& body, const QString& operation,
                     PostSuccess onSuccess) {
    QNetworkRequest request = requestFor(urlFor(path));
    // Without an explicit type Qt would label the body as form data.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply =
        network_->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // Passing this as the context drops the connection when the client is destroyed, so the lambda
    // cannot run on a dead object.
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, operation, onSuccess] { handlePostReply(reply, operation, onSuccess); });
}

void ApiClient::handlePostReply(QNetworkReply* reply, const QString& operation,
                                PostSuccess onSuccess) {
    // Deferred because this runs inside the reply's own signal; the reply stays usable until
    // control returns to the event loop.
    reply->deleteLater();
    const QByteArray body = readBody(*reply);
    // Qt also reports HTTP statuses of 400 and above as errors, so a refusal by the service
    // arrives here with its explanation in the body.
    if (reply->error() != QNetworkReply::NoError) {
        emit requestFailed(operation, postFailureMessage(*reply, body));
        return;
    }
    (this->*onSuccess)(body);
}

void ApiClient::refreshOverview() {
    if (overviewInFlight_) return;
    // Only finishOverview() clears this, and it runs on success, failure and time-out alike.
    overviewInFlight_ = true;
    QNetworkReply* reply = get(QStringLiteral("/api/overview"));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finishOverview(reply); });
}

void ApiClient::finishOverview(QNetworkReply* reply) {
    // Cleared before any signal so that a receiver may refresh again at once.
    overviewInFlight_ = false;
    reply->deleteLater();
    const QByteArray body = readBody(*reply);
    if (reply->error() != QNetworkReply::NoError) {
        // Unlike a failed POST, a failed GET reports the network text alone and ignores the body.
        emit requestFailed(QStringLiteral("overview"), networkErrorText(*reply));
        return;
    }
    emit overviewReady(overviewFromJson(topLevelObject(body)));
}

// Several lookups may be outstanding at once and can finish in any order.
void ApiClient::fetchTransaction(const QString& txHash) {
    QNetworkReply* reply = get(QStringLiteral("/api/tx/") + txHash);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finishTransaction(reply); });
}

void ApiClient::finishTransaction(QNetworkReply* reply) {
    reply->deleteLater();
    const QByteArray body = readBody(*reply);
    if (reply->error() != QNetworkReply::NoError) {
        emit requestFailed(QStringLiteral("transaction"), networkErrorText(*reply));
        return;
    }
    emit transactionReady(transactionDetailFromJson(topLevelObject(body)));
}

void ApiClient::fetchReceiveQr(const QString& address, int size) {
    // The two-argument arg() substitutes in one pass, so a "%2" inside the address would not be
    // replaced. Address "abc" and size 240 give "/receive/qr/abc?size=240".
    QNetworkReply* reply =
        get(QStringLiteral("/receive/qr/%1?size=%2").arg(address, QString::number(size)));
    // The address is captured so that overlapping requests can each report which address their
    // image belongs to.
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, address] { finishReceiveQr(reply, address); });
}

void ApiClient::finishReceiveQr(QNetworkReply* reply, const QString& address) {
    reply->deleteLater();
    const QByteArray body = readBody(*reply);
    if (reply->error() != QNetworkReply::NoError) {
        emit requestFailed(QStringLiteral("receive-qr"), networkErrorText(*reply));
        return;
    }
    emit receiveQrReady(address, body);
}

void ApiClient::createWallet(const QString& passphrase) {
    post(QStringLiteral("/api/wallet/create"), {{QStringLiteral("passphrase"), passphrase}},
         QStringLiteral("create-wallet"), &ApiClient::succeedWalletCreated);
}

void ApiClient::encryptWallet(const QString& passphrase) {
    post(QStringLiteral("/api/wallet/encrypt"), {{QStringLiteral("passphrase"), passphrase}},
         QStringLiteral("encrypt-wallet"), &ApiClient::succeedWalletEncrypted);
}

void ApiClient::changePassphrase(const QString& oldPassphrase, const QString& newPassphrase) {
    post(QStringLiteral("/api/wallet/changepassphrase"),
         {{QStringLiteral("old_passphrase"), oldPassphrase},
          {QStringLiteral("new_passphrase"), newPassphrase}},
         QStringLiteral("change-passphrase"), &ApiClient::succeedPassphraseChanged);
}

void ApiClient::restoreWallet(const QString& walletJson, bool overwrite) {
    post(QStringLiteral("/api/wallet/restore"),
         {{QStringLiteral("wallet_json"), walletJson}, {QStringLiteral("overwrite"), overwrite}},
         QStringLiteral("restore-wallet"), &ApiClient::succeedWalletRestored);
}

void ApiClient::createAddress(const QString& label, const QString& passphrase) {
    post(QStringLiteral("/api/addresses"),
         {{QStringLiteral("label"), label}, {QStringLiteral("passphrase"), passphrase}},
         QStringLiteral("create-address"), &ApiClient::succeedAddressCreated);
}

void ApiClient::importPrivateKey(const QString& label, const QString& privateKeyHex,
                                 const QString& passphrase) {
    post(QStringLiteral("/api/keys/import"),
         {{QStringLiteral("label"), label},
          {QStringLiteral("privkey_hex"), privateKeyHex},
          {QStringLiteral("passphrase"), passphrase}},
         QStringLiteral("import-private-key"), &ApiClient::succeedPrivateKeyImported);
}

void ApiClient::sendTransaction(const QString& to, const QString& amount, const QString& fee,
                                const QString& change, const QString& passphrase) {
    // Sending the amounts as strings avoids rounding through a floating-point JSON number: "0.1"
    // arrives as "0.1".
    post(QStringLiteral("/api/send"),
         {{QStringLiteral("to"), to},
          {QStringLiteral("amount"), amount},
          {QStringLiteral("fee"), fee},
          {QStringLiteral("change"), change},
          {QStringLiteral("passphrase"), passphrase}},
         QStringLiteral("send"), &ApiClient::succeedSend);
}

void ApiClient::previewMultisig(int required, const QStringList& pubKeys) {
    QJsonArray keys;
    for (const QString& key : pubKeys) {
        // Order and duplicates are kept: " 02ab ", "" and "03cd" become ["02ab","03cd"].
        const QString trimmed = key.trimmed();
        if (!trimmed.isEmpty()) keys.append(trimmed);
    }
    post(QStringLiteral("/api/multisig/preview"),
         {{QStringLiteral("required"), required}, {QStringLiteral("pubkeys"), keys}},
         QStringLiteral("multisig-preview"), &ApiClient::succeedMultisigPreview);
}

// For this and the next five handlers a reply without an error is the whole outcome, so the body
// is ignored.
void ApiClient::succeedWalletCreated(const QByteArray&) { emit walletCreated(); }

void ApiClient::succeedWalletEncrypted(const QByteArray&) { emit walletEncrypted(); }

void ApiClient::succeedPassphraseChanged(const QByteArray&) { emit walletPassphraseChanged(); }

void ApiClient::succeedWalletRestored(const QByteArray&) { emit walletRestored(); }

void ApiClient::succeedAddressCreated(const QByteArray&) { emit addressCreated(); }

void ApiClient::succeedPrivateKeyImported(const QByteArray&) { emit privateKeyImported(); }

void ApiClient::succeedSend(const QByteArray& body) {
    const QJsonObject reply = topLevelObject(body);
    const QString txid = reply.value(QLatin1String("txid")).toString();
    // The service answers 200 also when the node turns the transaction down
    // (for example one it already holds); calling that "submitted" would
    // tell the user a payment went out that did not.
    const QJsonValue accepted = reply.value(QLatin1String("accepted"));
    // Only an explicit false counts as a refusal; a reply where the key is missing or not a
    // boolean is reported as submitted.
    if (accepted.isBool() && !accepted.toBool()) {
        QString message = QStringLiteral("the node did not accept the transaction");
        if (!txid.isEmpty()) message += QStringLiteral(" (txid %1)").arg(txid);
        emit requestFailed(QStringLiteral("send"), message);
        return;
    }
    // The txid is empty when the reply carries none as a string.
    emit transactionSubmitted(txid);
}

void ApiClient::succeedMultisigPreview(const QByteArray& body) {
    emit multisigPreviewReady(multiSigPreviewResultFromJson(topLevelObject(body)));
}

}  // namespace vltqt
