// A small HTTP/1.1 server on 127.0.0.1 for tests of the desktop client: it
// answers each request with a canned reply chosen by method and path and
// records what the client sent, so tests can provoke every failure shape of
// the wallet service without running it.
//
// One reply per connection (the server closes after answering). Requests are
// parsed just well enough for the Qt network stack: a request line, headers
// and a body of Content-Length bytes. Held requests get no answer until
// releaseHeld() is called, which lets tests observe a request in flight.
//
// Not thread-safe: it lives on the test's thread and works from its event
// loop, so tests must let the loop run (QSignalSpy::wait, QTRY_*).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

namespace vltqt::testing {

struct CannedReply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    // When set, the request is recorded but answered only by releaseHeld().
    bool hold = false;
};

struct RecordedRequest {
    QByteArray method;
    QByteArray target;  // path and query as sent, e.g. "/receive/qr/a?size=240"
    // Header names lower-cased; values as sent.
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
};

class ScriptedHttpServer : public QObject {
    Q_OBJECT

public:
    explicit ScriptedHttpServer(QObject* parent = nullptr);
    ~ScriptedHttpServer() override;

    // Listens on 127.0.0.1 on a port the system picks; false when it cannot.
    [[nodiscard]] bool listen();
    // "http://127.0.0.1:<port>".
    QUrl baseUrl() const;

    // The reply for a method and a target (path plus query, exact match).
    // Requests nobody scripted get 404 with a plain-text body.
    void setReply(const QByteArray& method, const QByteArray& target, const CannedReply& reply);

    // Every request received so far, in arrival order.
    const QList<RecordedRequest>& requests() const { return requests_; }
    // Answers every held request with its canned reply (hold ignored).
    void releaseHeld();

signals:
    void requestReceived();

private:
    struct Connection {
        QByteArray buffer;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const CannedReply& reply);

    QTcpServer server_;
    QHash<QByteArray, CannedReply> replies_;  // key: method + ' ' + target
    QHash<QTcpSocket*, Connection> connections_;
    QList<QPair<QPointer<QTcpSocket>, CannedReply>> held_;
    QList<RecordedRequest> requests_;
};

}  // namespace vltqt::testing
