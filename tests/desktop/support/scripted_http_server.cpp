/*
 * Gathers bytes per socket until a whole request is there, records it and answers from a table
 * keyed by method and target. onNewConnection() wires each socket to onReadyRead(), which parses,
 * looks up replies_ and either calls answer() or parks the socket in held_ for releaseHeld(). The
 * reply is copied when the request arrives, so a later setReply() does not change a held one.
 */
#include "support/scripted_http_server.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <utility>

namespace vltqt::testing {

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 409: return "Conflict";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

// Parses one complete request from the front of `buffer`; false while the
// request is still incomplete.
bool parseRequest(const QByteArray& buffer, RecordedRequest* out) {
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return false;
    // Splitting at the line feed leaves a carriage return on each line, which the trimmed() calls
    // below remove.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    RecordedRequest request;
    // value() gives an empty array when the request line has too few parts, where an index would
    // be out of range.
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0) continue;
        request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                               lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    const qsizetype bodyStart = headerEnd + 4;
    // With a Content-Length of 10 and 4 body bytes present this fails; the caller keeps the buffer
    // and parses again from its start when more arrives.
    if (buffer.size() - bodyStart < length) return false;
    request.body = buffer.mid(bodyStart, length);
    *out = request;
    return true;
}

}  // namespace

ScriptedHttpServer::ScriptedHttpServer(QObject* parent) : QObject(parent) {
    connect(&server_, &QTcpServer::newConnection, this, &ScriptedHttpServer::onNewConnection);
}

ScriptedHttpServer::~ScriptedHttpServer() {
    // The sockets die with server_, after the bookkeeping they would update.
    for (QTcpSocket* socket : connections_.keys()) socket->disconnect(this);
}

bool ScriptedHttpServer::listen() { return server_.listen(QHostAddress::LocalHost, 0); }

QUrl ScriptedHttpServer::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()));
}

void ScriptedHttpServer::setReply(const QByteArray& method, const QByteArray& target,
                                  const CannedReply& reply) {
    replies_.insert(method + ' ' + target, reply);
}

void ScriptedHttpServer::releaseHeld() {
    // The list is emptied before anything is sent, so no held reply goes out twice.
    const auto held = std::exchange(held_, {});
    for (const auto& [socket, reply] : held) {
        // The QPointer is null once a client has hung up and its socket was deleted.
        if (socket) answer(socket, reply);
    }
}

void ScriptedHttpServer::onNewConnection() {
    // One newConnection signal may stand for several waiting connections.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connections_.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            connections_.remove(socket);
            // The slot runs inside the socket's own signal, so the deletion has to wait for the
            // event loop.
            socket->deleteLater();
        });
    }
}

void ScriptedHttpServer::onReadyRead(QTcpSocket* socket) {
    Connection& connection = connections_[socket];
    connection.buffer += socket->readAll();
    RecordedRequest request;
    if (!parseRequest(connection.buffer, &request)) return;
    connection.buffer.clear();
    requests_.append(request);

    CannedReply reply;
    const auto scripted = replies_.constFind(request.method + ' ' + request.target);
    if (scripted != replies_.cend()) {
        reply = *scripted;
    } else {
        reply.status = 404;
        reply.contentType = "text/plain; charset=utf-8";
        reply.body = "404 page not found\n";
    }
    // The request is already in requests() here, but not yet in held_: a directly connected slot
    // that calls releaseHeld() does not release this one.
    emit requestReceived();
    if (reply.hold) {
        held_.append({QPointer<QTcpSocket>(socket), reply});
        return;
    }
    answer(socket, reply);
}

void ScriptedHttpServer::answer(QTcpSocket* socket, const CannedReply& reply) {
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty()) head += "Content-Type: " + reply.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + reply.body);
    // The socket closes only after the pending bytes have been written.
    socket->disconnectFromHost();
}

}  // namespace vltqt::testing
