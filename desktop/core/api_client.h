// The desktop client's only way of talking to the wallet: HTTP requests with
// JSON bodies to the local wallet service (`vltwallet serve`), whose replies
// are turned into the plain records of core/records.h.
//
// Every operation is asynchronous and fire-and-forget. Later, exactly one
// signal reports its outcome: the operation's own success signal or
// requestFailed(operation, message). The one exception is an overview refresh
// skipped because another is still outstanding, which reports nothing. The
// client keeps no cache, queues nothing and retries nothing; what to do after
// a failure is the main window's business.
//
// The client owns its network manager and every reply until the reply's
// handler has run (the reply is then deleted from the event loop). Requests
// still outstanding when the client is destroyed are abandoned.
//
// Not thread-safe: create it, call it and receive its signals on one thread
// (the GUI thread); signals reach receivers by direct calls during reply
// handling.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "core/records.h"

class QJsonObject;
class QNetworkAccessManager;
class QNetworkReply;

namespace vltqt {

class ApiClient : public QObject {
    Q_OBJECT

public:
    // Every request is given up after this long without progress, so that a
    // stalled service cannot keep overviewInFlight() true forever and block
    // every later overview refresh. It is generous because a send may wait
    // on a full scan of the chain through a slow node. A request given up
    // fails with "the request timed out after 300 seconds".
    static constexpr int kTransferTimeoutMs = 300000;

    explicit ApiClient(QObject* parent = nullptr);
    ~ApiClient() override;

    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    // Root of the service, initially "http://127.0.0.1:19709". Every request
    // path is resolved against it, so a path prefix of the base URL is
    // replaced, not extended.
    QUrl baseUrl() const;
    void setBaseUrl(const QUrl& url);

    // True from the moment an overview GET is sent until its reply is being
    // handled (cleared before any signal of that reply is emitted).
    bool overviewInFlight() const;

    // GET /api/overview; "overview" -> overviewReady. Does nothing at all
    // while a previous overview request is outstanding.
    void refreshOverview();
    // GET /api/tx/<txHash>; "transaction" -> transactionReady. The hash is
    // put into the path as it is.
    void fetchTransaction(const QString& txHash);
    // GET /receive/qr/<address>?size=<size>; "receive-qr" -> receiveQrReady
    // with the reply body unchanged.
    void fetchReceiveQr(const QString& address, int size);
    // POST /api/wallet/create; "create-wallet" -> walletCreated.
    void createWallet(const QString& passphrase);
    // POST /api/wallet/encrypt; "encrypt-wallet" -> walletEncrypted.
    void encryptWallet(const QString& passphrase);
    // POST /api/wallet/changepassphrase; "change-passphrase" ->
    // walletPassphraseChanged.
    void changePassphrase(const QString& oldPassphrase, const QString& newPassphrase);
    // POST /api/wallet/restore with "wallet_json" as text and "overwrite" as
    // a JSON boolean; "restore-wallet" -> walletRestored.
    void restoreWallet(const QString& walletJson, bool overwrite);
    // POST /api/addresses; "create-address" -> addressCreated.
    void createAddress(const QString& label, const QString& passphrase);
    // POST /api/keys/import; "import-private-key" -> privateKeyImported.
    void importPrivateKey(const QString& label, const QString& privateKeyHex,
                          const QString& passphrase);
    // POST /api/send; amount and fee travel as the texts the user typed.
    // "send" -> transactionSubmitted(txid), or requestFailed when the service
    // answers that the node did not accept the transaction.
    void sendTransaction(const QString& to, const QString& amount, const QString& fee,
                         const QString& change, const QString& passphrase);
    // POST /api/multisig/preview; the keys are trimmed and blank ones
    // dropped, `required` is sent as a JSON number. "multisig-preview" ->
    // multisigPreviewReady.
    void previewMultisig(int required, const QStringList& pubKeys);

signals:
    void overviewReady(const vltqt::Overview& overview);
    void transactionReady(const vltqt::TransactionDetail& detail);
    void receiveQrReady(const QString& address, const QByteArray& png);
    void walletCreated();
    void walletEncrypted();
    void walletPassphraseChanged();
    void walletRestored();
    void addressCreated();
    void privateKeyImported();
    void transactionSubmitted(const QString& txid);
    void multisigPreviewReady(const vltqt::MultiSigPreviewResult& result);
    // `message` is the service's own error text when a POST's failed reply
    // carries one, otherwise the network layer's text.
    void requestFailed(const QString& operation, const QString& message);

private:
    // Runs with the body of a POST reply that succeeded.
    using PostSuccess = void (ApiClient::*)(const QByteArray& body);

    QUrl urlFor(const QString& path) const;
    QNetworkReply* get(const QString& path);
    void post(const QString& path, const QJsonObject& body, const QString& operation,
              PostSuccess onSuccess);
    void handlePostReply(QNetworkReply* reply, const QString& operation, PostSuccess onSuccess);

    void finishOverview(QNetworkReply* reply);
    void finishTransaction(QNetworkReply* reply);
    void finishReceiveQr(QNetworkReply* reply, const QString& address);

    void succeedWalletCreated(const QByteArray& body);
    void succeedWalletEncrypted(const QByteArray& body);
    void succeedPassphraseChanged(const QByteArray& body);
    void succeedWalletRestored(const QByteArray& body);
    void succeedAddressCreated(const QByteArray& body);
    void succeedPrivateKeyImported(const QByteArray& body);
    void succeedSend(const QByteArray& body);
    void succeedMultisigPreview(const QByteArray& body);

    QNetworkAccessManager* network_;  // child of this object
    QUrl baseUrl_;
    bool overviewInFlight_ = false;
};

}  // namespace vltqt
