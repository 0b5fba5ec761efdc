// Blocking HTTP exchanges for test code: GET and JSON POST to a server on
// this machine, run in a local event loop with a time-out. Used to drive the
// simnet node and to poll the wallet service from tests and fixtures.
//
// Only loopback hosts (127.0.0.1, localhost) are contacted; any other URL
// fails without traffic. Call on a thread with a QCoreApplication; not for
// concurrent use from several threads.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace vltqt::testing {

struct HttpResult {
    // The HTTP status, or 0 when no reply arrived (refused, timed out,
    // refused URL).
    int status = 0;
    QByteArray body;
    // The network layer's text for a failed exchange; empty on a 2xx reply.
    QString error;
};

HttpResult httpGet(const QUrl& url, int timeoutMs = 10000);
HttpResult httpPostJson(const QUrl& url, const QByteArray& json, int timeoutMs = 10000);

}  // namespace vltqt::testing
