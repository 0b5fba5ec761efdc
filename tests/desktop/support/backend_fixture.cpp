/*
 * Runs a simnet node and a wallet service as child processes for tests, over directories inside
 * one temporary root. startNode() takes nodeUrl_ from the node's first output line; mineBlocks()
 * needs that URL, and serviceArguments() passes it to the service, so the node comes first.
 * startService() launches the process and hands over to waitForHealth(), which also works alone
 * when something else runs the service. Failures come back as false with the reason in lastError_,
 * which is cleared at the start of each such call.
 */
#include "support/backend_fixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTest>

#include "support/loopback_http.h"

namespace vltqt::testing {

namespace {

// The trailing blank belongs to the prefix, so what startNode() keeps after cutting it off begins
// with the URL itself.
constexpr QLatin1String kListeningPrefix("vltsimd listening on ");

// A service pointed here finds no node and reports it offline; port 9
// (discard) is closed on test machines.
constexpr QLatin1String kNoNodeUrl("http://127.0.0.1:9");

QProcessEnvironment childEnvironment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    // A token from the developer's shell would make every wallet call fail.
    env.remove(QStringLiteral("VLTWALLET_API_TOKEN"));
    return env;
}

QString describeExit(QProcess& process, const QString& what) {
    // This arg() overload replaces all three markers in one pass, so a "%1" inside the process
    // output stays as printed.
    return QStringLiteral("%1 (%2); output:\n%3")
        .arg(what, process.errorString(), QString::fromUtf8(process.readAll()));
}

}  // namespace

QString consoleProgramPath(const QString& name) {
    return qEnvironmentVariable("VLT_BIN_DIR", QStringLiteral(VLT_BIN_DIR)) + QLatin1Char('/') +
           name;
}

quint16 freeLoopbackPort() {
    QTcpServer probe;
    // Port 0 lets the system pick. The probe closes on return, which leaves the port free for the
    // service to bind; 0 is returned when nothing could be bound.
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

BackendFixture::BackendFixture() : servicePort_(freeLoopbackPort()) {
    QDir(root_.path()).mkpath(QStringLiteral("home"));
    QDir(root_.path()).mkpath(QStringLiteral("wallets"));
    // Merging stderr into stdout brings error messages into readAll() and so into lastError_. The
    // first line that startNode() parses can therefore come from either stream.
    node_.setProcessChannelMode(QProcess::MergedChannels);
    service_.setProcessChannelMode(QProcess::MergedChannels);
}

BackendFixture::~BackendFixture() {
    // The service goes first because it talks to the node. root_ is the first member and is
    // destroyed last, so the directories are removed after both processes were stopped.
    stopService();
    stopNode();
}

bool BackendFixture::startNode(int timeoutMs) {
    lastError_.clear();
    const QString program = consoleProgramPath(QStringLiteral("vltsimd"));
    node_.setProcessEnvironment(childEnvironment(homeDir()));
    node_.start(program, {QStringLiteral("-network"), QStringLiteral("simnet"),
                          QStringLiteral("-listen"), QStringLiteral("127.0.0.1:0")});
    if (!node_.waitForStarted(timeoutMs)) {
        lastError_ = describeExit(node_, QStringLiteral("cannot start ") + program);
        return false;
    }
    // The node prints one line once it serves; it carries the chosen port.
    QByteArray output;
    // One deadline covers the whole loop, so output arriving in pieces does not extend the wait.
    // The wait for the process start above has its own time-out.
    const QDeadlineTimer deadline(timeoutMs);
    while (!output.contains('\n')) {
        if (!node_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            lastError_ = QStringLiteral("vltsimd did not report its address: ") +
                         QString::fromUtf8(output + node_.readAll());
            stopNode();
            return false;
        }
        output += node_.readAll();
    }
    const QString line = QString::fromUtf8(output.left(output.indexOf('\n'))).trimmed();
    if (!line.startsWith(kListeningPrefix)) {
        lastError_ = QStringLiteral("unexpected vltsimd output: ") + QString::fromUtf8(output);
        stopNode();
        return false;
    }
    nodeUrl_ = QUrl(line.mid(kListeningPrefix.size()));
    return true;
}

QUrl BackendFixture::nodeUrl() const { return nodeUrl_; }

bool BackendFixture::mineBlocks(int count, const QString& address) {
    lastError_.clear();
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("blocks"), count},
                                                      {QStringLiteral("address"), address}})
                                .toJson(QJsonDocument::Compact);
    // The absolute path is put on the node's host and port. With no node running nodeUrl_ is
    // empty, the result has no host, and the exchange is refused with status 0.
    const HttpResult result =
        httpPostJson(nodeUrl_.resolved(QUrl(QStringLiteral("/admin/mine"))), body);
    if (result.status == 200) return true;
    lastError_ =
        QStringLiteral("mining failed: %1 %2 %3")
            .arg(QString::number(result.status), result.error, QString::fromUtf8(result.body));
    return false;
}

QString BackendFixture::serviceProgram() const {
    return consoleProgramPath(QStringLiteral("vltwallet"));
}

QStringList BackendFixture::serviceArguments() const {
    const QString node = nodeUrl_.isEmpty() ? QString(kNoNodeUrl) : nodeUrl_.toString();
    return {QStringLiteral("serve"),
            QStringLiteral("--network"),
            QStringLiteral("simnet"),
            QStringLiteral("--walletdir"),
            walletDir(),
            QStringLiteral("--rpc"),
            node,
            QStringLiteral("--listen"),
            QStringLiteral("127.0.0.1:%1").arg(servicePort_)};
}

QUrl BackendFixture::serviceUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(servicePort_));
}

QString BackendFixture::walletDir() const { return root_.filePath(QStringLiteral("wallets")); }

QString BackendFixture::homeDir() const { return root_.filePath(QStringLiteral("home")); }

bool BackendFixture::startService(int timeoutMs) {
    lastError_.clear();
    service_.setProcessEnvironment(childEnvironment(homeDir()));
    service_.start(serviceProgram(), serviceArguments());
    if (!service_.waitForStarted(timeoutMs)) {
        lastError_ = describeExit(service_, QStringLiteral("cannot start ") + serviceProgram());
        return false;
    }
    // Health gets a time-out of its own, so the whole call can take about twice timeoutMs. On
    // failure the process is left as it is until stopService() or the destructor.
    return waitForHealth(timeoutMs);
}

bool BackendFixture::waitForHealth(int timeoutMs) {
    lastError_.clear();
    const QUrl health = serviceUrl().resolved(QUrl(QStringLiteral("/healthz")));
    const QDeadlineTimer deadline(timeoutMs);
    // Only a service of our own can be seen to exit early; one run by a
    // ServiceController is just polled until the deadline.
    const bool ownsService = service_.state() != QProcess::NotRunning;
    HttpResult last;
    while (!deadline.hasExpired()) {
        // Each request is capped at 2 seconds so that one stuck reply does not use up the whole
        // wait; the last one may overrun the deadline by that much.
        last = httpGet(health, 2000);
        if (last.status == 200) return true;
        if (ownsService && service_.state() == QProcess::NotRunning) break;
        QTest::qWait(100);
    }
    lastError_ =
        QStringLiteral("the service did not become healthy (%1 %2); output:\n%3")
            .arg(QString::number(last.status), last.error, QString::fromUtf8(service_.readAll()));
    return false;
}

void BackendFixture::stopService() { stopProcess(service_); }

void BackendFixture::stopNode() {
    stopProcess(node_);
    // With the URL gone, serviceArguments() falls back to kNoNodeUrl instead of naming a node that
    // has stopped.
    nodeUrl_.clear();
}

void BackendFixture::stopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    // A process that ignores the polite request for 5 seconds is killed and given 2 more to
    // finish.
    if (process.waitForFinished(5000)) return;
    process.kill();
    process.waitForFinished(2000);
}

}  // namespace vltqt::testing
