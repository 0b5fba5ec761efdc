// A real backend for desktop tests: a simnet node (`vltsimd`) on a free
// loopback port and the wallet service (`vltwallet serve`) over a fresh
// temporary wallet directory, talking to that node.
//
// Typical use, with the fixture running the service itself:
//
//     BackendFixture backend;
//     QVERIFY2(backend.startNode(), qPrintable(backend.lastError()));
//     QVERIFY2(backend.startService(), qPrintable(backend.lastError()));
//     client.setBaseUrl(backend.serviceUrl());
//     ...create a wallet through the API, then
//     QVERIFY(backend.mineBlocks(5, address));
//
// or with the desktop client's own ServiceController running it:
//
//     controller.setProgram(backend.serviceProgram());
//     controller.setArguments(backend.serviceArguments());
//     controller.start();
//     QVERIFY(backend.waitForHealth());
//
// The service port and the directories are fixed when the fixture is built,
// so serviceArguments() is complete before anything runs. A service the
// fixture starts gets HOME pointed at homeDir() and no VLTWALLET_API_TOKEN;
// one started through ServiceController inherits the test's environment, so
// such tests should clear VLTWALLET_API_TOKEN themselves.
//
// The programs come from $VLT_BIN_DIR, else from the bin directory of the
// build that compiled the tests. Everything listens on 127.0.0.1 only.
//
// The destructor stops both processes and removes the directories. Not
// thread-safe; use from the test's thread.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

namespace vltqt::testing {

// Path of a console program built by this project ("vltwallet", "vltsimd").
QString consoleProgramPath(const QString& name);

// A TCP port on 127.0.0.1 that was free a moment ago.
quint16 freeLoopbackPort();

class BackendFixture {
public:
    BackendFixture();
    ~BackendFixture();

    BackendFixture(const BackendFixture&) = delete;
    BackendFixture& operator=(const BackendFixture&) = delete;

    // Starts `vltsimd -network simnet` on a port of its choosing and waits
    // for its listening line. False, with lastError() set, on failure.
    [[nodiscard]] bool startNode(int timeoutMs = 30000);
    // "http://127.0.0.1:<port>" of the running node; empty before startNode().
    QUrl nodeUrl() const;
    // Mines `count` blocks paying `address` through the node's admin route;
    // the new blocks are in the chain when this returns true.
    [[nodiscard]] bool mineBlocks(int count, const QString& address);

    // The wallet service's program: consoleProgramPath("vltwallet").
    QString serviceProgram() const;
    // The arguments that run the service on simnet over walletDir(), with
    // nodeUrl() as its node (call startNode() first) and listening on
    // 127.0.0.1:servicePort().
    QStringList serviceArguments() const;
    quint16 servicePort() const { return servicePort_; }
    // "http://127.0.0.1:<servicePort()>", the API client's base URL.
    QUrl serviceUrl() const;
    // Base wallet directory; the wallet file is walletDir()/simnet/wallet.json.
    QString walletDir() const;
    // An empty directory that serves as the home of programs the fixture runs.
    QString homeDir() const;

    // Runs serviceProgram() with serviceArguments() and waits for health.
    [[nodiscard]] bool startService(int timeoutMs = 30000);
    // Polls GET /healthz on the service port until it answers 200 (whatever
    // the node's state in the body), whoever started the service.
    [[nodiscard]] bool waitForHealth(int timeoutMs = 30000);

    void stopService();
    void stopNode();

    // Why the last start, mine or wait failed, with what the process printed.
    QString lastError() const { return lastError_; }

private:
    static void stopProcess(QProcess& process);

    QTemporaryDir root_;
    quint16 servicePort_ = 0;
    QUrl nodeUrl_;
    QProcess node_;
    QProcess service_;
    QString lastError_;
};

}  // namespace vltqt::testing
