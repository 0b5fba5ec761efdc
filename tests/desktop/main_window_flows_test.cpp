// The main window's flows end to end: with the real wallet service
// (`vltwallet serve` over a simnet `vltsimd`, both on loopback) the window
// starts the backend, syncs, creates a wallet, reports a refused payment and
// stops the backend on close; with small shell scripts in place of the
// backend it shows how the window supervises a process that is missing,
// exits by itself or ignores the request to end.
#include <csignal>
#include <cerrno>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "i18n/language.h"
#include "main_window_support.h"
#include "pages/send_page.h"
#include "pages/welcome_page.h"
#include "support/backend_fixture.h"
#include "support/loopback_http.h"

using vltqt::MainWindow;
using vltqt::MainWindowTestAccess;
using vltqt::testing::BackendFixture;
using namespace mwtest;

namespace {

// Close asks the backend to end and kills it after 3000 ms, waiting 1000 ms
// more at most; the margin absorbs a loaded machine.
constexpr qint64 kStopLimitMs = 4000;
constexpr qint64 kStopMarginMs = 1500;

// The first overview may wait for the refresh timer's next tick (15 s) when
// the service was not yet listening at the earlier refreshes.
constexpr int kFirstSyncTimeoutMs = 25000;

int currentPage(MainWindow& window) {
    return window.findChild<QStackedWidget*>(QStringLiteral("pageStack"))->currentIndex();
}

bool processGone(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH; }

}  // namespace

class MainWindowFlowsTest : public QObject {
    Q_OBJECT

    SettingsSandbox sandbox;
    QTemporaryDir scratch;
    int serial = 0;

    // A fresh folder for one test's files.
    QString freshDir() {
        const QString dir = scratch.filePath(QStringLiteral("t%1").arg(++serial));
        QDir().mkpath(dir);
        return dir;
    }

    // The window replaces a stored backend of the backend's own file name
    // that does not sit beside the client (an old installation); a program
    // of another name is the user's choice and stays. The built backend is
    // therefore reached through a link of another name.
    QString linkToBackend(const BackendFixture& backend) {
        const QString link = freshDir() + QStringLiteral("/backend-under-test");
        if (!QFile::link(backend.serviceProgram(), link)) return QString();
        return link;
    }

    // Settings that make the window run the real service of `backend`.
    bool storeRealBackend(const BackendFixture& backend) {
        const QString program = linkToBackend(backend);
        if (program.isEmpty()) return false;
        writeStore(QStringLiteral("en"), backend.serviceUrl().toString(), program,
                   backend.serviceArguments());
        return true;
    }

    // Settings that make the window run `script` as its backend, with a
    // service URL on which nothing listens.
    void storeScriptBackend(const QString& script) {
        const quint16 port = vltqt::testing::freeLoopbackPort();
        writeStore(QStringLiteral("en"), QStringLiteral("http://127.0.0.1:%1").arg(port), script,
                   harmlessArguments(freshDir()));
    }

    static QString syncedFrom(const BackendFixture& backend) {
        return QStringLiteral("Wallet synced from ") + backend.nodeUrl().toString();
    }

private slots:
    void initTestCase();
    void init();

    void startsBackendSyncsCreatesWalletAndStopsItOnClose();
    void createOverExistingWalletOpensIt();
    void refusedSendOpensOneWarningBox();
    void missingBackendProgramIsReported();
    void backendThatExitsIsStartedAgainByNextRefresh();
    void backendIgnoringTerminationIsKilledOnClose();
};

void MainWindowFlowsTest::initTestCase() {
    QVERIFY(sandbox.isValid());
    QVERIFY(scratch.isValid());
    const QString home = scratch.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    // The backends the window starts inherit this environment: no token
    // that would refuse every wallet call, and a home of our own.
    qunsetenv("VLTWALLET_API_TOKEN");
    qputenv("HOME", home.toUtf8());
    for (const char* name : {"vltwallet", "vltsimd"}) {
        const QString path = vltqt::testing::consoleProgramPath(QString::fromLatin1(name));
        QVERIFY2(QFileInfo(path).isExecutable(), qPrintable(path + " is not built"));
    }
}

void MainWindowFlowsTest::init() { vltqt::setCurrentLanguage(QStringLiteral("en")); }

void MainWindowFlowsTest::startsBackendSyncsCreatesWalletAndStopsItOnClose() {
    BackendFixture backend;
    QVERIFY2(backend.startNode(), qPrintable(backend.lastError()));
    QVERIFY(storeRealBackend(backend));

    QElapsedTimer sinceStart;
    sinceStart.start();
    MainWindow window;
    StatusRecorder status(window);
    window.show();
    QVERIFY2(status.waitFor(syncedFrom(backend), kFirstSyncTimeoutMs),
             qPrintable(status.messages.join('\n')));
    qInfo("first \"Wallet synced\" %lld ms after the window was created; messages before: %s",
          static_cast<long long>(sinceStart.elapsed()),
          qPrintable(status.messages.join(QStringLiteral(" | "))));

    QVERIFY(status.messages.contains(QStringLiteral("Local vltwallet service started.")));
    QVERIFY(controllerOf(window).isRunning());
    QCOMPARE(vltqt::testing::httpGet(backend.serviceUrl().resolved(QUrl("/healthz"))).status, 200);
    QCOMPARE(currentPage(window), 0);
    QVERIFY(!MainWindowTestAccess::walletExists(window));

    status.messages.clear();
    emit window.findChild<vltqt::WelcomePage*>()->createWalletRequested(QString());
    QVERIFY2(status.waitFor(QStringLiteral("Wallet created.")), qPrintable(status.messages.join('\n')));
    QCOMPARE(currentPage(window), 1);
    QVERIFY(QFileInfo::exists(backend.walletDir() + QStringLiteral("/simnet/wallet.json")));
    // The overview that follows reports the wallet and keeps the page.
    QVERIFY2(status.waitFor(syncedFrom(backend)), qPrintable(status.messages.join('\n')));
    QVERIFY(MainWindowTestAccess::walletExists(window));
    QCOMPARE(currentPage(window), 1);
    QVERIFY(openBoxes(window).isEmpty());

    QElapsedTimer closing;
    closing.start();
    QVERIFY(window.close());
    const qint64 closeMs = closing.elapsed();
    qInfo("close with the real backend took %lld ms", static_cast<long long>(closeMs));
    QVERIFY2(closeMs < kStopLimitMs + kStopMarginMs, qPrintable(QString::number(closeMs)));
    QVERIFY(!controllerOf(window).isRunning());
    QCOMPARE(vltqt::testing::httpGet(backend.serviceUrl().resolved(QUrl("/healthz")), 1000).status, 0);
    // Closing stored the settings, geometry included.
    QCOMPARE(store().value(QStringLiteral("backend/url")).toString(), backend.serviceUrl().toString());
    QVERIFY(!store().value(QStringLiteral("window/geometry")).toByteArray().isEmpty());
}

// The window believes there is no wallet when one is created behind its
// back; asking it to create one then opens the existing wallet.
void MainWindowFlowsTest::createOverExistingWalletOpensIt() {
    BackendFixture backend;
    QVERIFY2(backend.startNode(), qPrintable(backend.lastError()));
    QVERIFY(storeRealBackend(backend));

    MainWindow window;
    StatusRecorder status(window);
    window.show();
    QVERIFY2(status.waitFor(syncedFrom(backend), kFirstSyncTimeoutMs),
             qPrintable(status.messages.join('\n')));
    window.findChild<QTimer*>(QStringLiteral("refreshTimer"))->stop();
    QCOMPARE(currentPage(window), 0);

    const auto created = vltqt::testing::httpPostJson(
        backend.serviceUrl().resolved(QUrl("/api/wallet/create")), R"({"passphrase":""})");
    QVERIFY2(created.status / 100 == 2, qPrintable(QString::fromUtf8(created.body)));

    emit window.findChild<vltqt::WelcomePage*>()->createWalletRequested(QString());
    QVERIFY2(status.waitFor(QStringLiteral(
                 "A local wallet already exists. Opened the current wallet instead.")),
             qPrintable(status.messages.join('\n')));
    QVERIFY(MainWindowTestAccess::walletExists(window));
    QCOMPARE(currentPage(window), 1);
    QVERIFY(navListOf(window).item(3)->flags().testFlag(Qt::ItemIsEnabled));
    QVERIFY(status.waitForPrefix(syncedFrom(backend)));
    QVERIFY(openBoxes(window).isEmpty());
    QVERIFY(window.close());
}

void MainWindowFlowsTest::refusedSendOpensOneWarningBox() {
    BackendFixture backend;
    QVERIFY2(backend.startNode(), qPrintable(backend.lastError()));
    QVERIFY(storeRealBackend(backend));

    MainWindow window;
    StatusRecorder status(window);
    window.show();
    QVERIFY2(status.waitFor(syncedFrom(backend), kFirstSyncTimeoutMs),
             qPrintable(status.messages.join('\n')));
    emit window.findChild<vltqt::WelcomePage*>()->createWalletRequested(QString());
    QVERIFY(status.waitFor(QStringLiteral("Wallet created.")));

    const auto overview =
        vltqt::testing::httpGet(backend.serviceUrl().resolved(QUrl("/api/overview")));
    QCOMPARE(overview.status, 200);
    const QString address = QJsonDocument::fromJson(overview.body)
                                .object()[QStringLiteral("wallet")]
                                .toObject()[QStringLiteral("keys")]
                                .toArray()
                                .at(0)
                                .toObject()[QStringLiteral("address")]
                                .toString();
    QVERIFY(!address.isEmpty());

    // The new wallet holds nothing, so the service refuses any payment.
    auto* send = window.findChild<vltqt::SendPage*>();
    emit send->sendRequested(address, QStringLiteral("1"), QString(), QString(), QString());
    QVERIFY(QTest::qWaitFor([&] { return !openBoxes(window).isEmpty(); }, 20000));
    const QString failure = QStringLiteral(
        "Send Transaction failed: insufficient funds: need 100010000 atoms, have 0 atoms");
    QCOMPARE(openBoxes(window).size(), 1);
    QCOMPARE(openBoxes(window)[0]->windowTitle(), QStringLiteral("Veltrium Wallet"));
    QCOMPARE(openBoxes(window)[0]->text(), failure);

    // Sending again while the box is open reports in the status bar.
    emit send->sendRequested(address, QStringLiteral("2"), QString(), QString(), QString());
    QVERIFY2(status.waitFor(QStringLiteral(
                 "Send Transaction failed: insufficient funds: need 200010000 atoms, have 0 atoms"),
                            20000),
             qPrintable(status.messages.join('\n')));
    QCOMPARE(openBoxes(window).size(), 1);
    QCOMPARE(openBoxes(window)[0]->text(), failure);

    pressOk(openBoxes(window)[0]);
    QCOMPARE(status.current(), failure);
    QVERIFY(openBoxes(window).isEmpty());
    QVERIFY(window.close());
}

void MainWindowFlowsTest::missingBackendProgramIsReported() {
    const QString program = freshDir() + QStringLiteral("/nowhere/backend-program");
    writeStore(QStringLiteral("en"), QStringLiteral("http://127.0.0.1:19709"), program,
               harmlessArguments(freshDir()));

    MainWindow window;
    StatusRecorder status(window);
    window.show();
    const QString notFound =
        QStringLiteral("Local vltwallet backend was not found at %1. Open Settings and update the "
                       "backend path, or reopen the bundled wallet folder.")
            .arg(QDir::toNativeSeparators(program));
    // Every refresh reports it and, with nothing starting, goes on waiting.
    QVERIFY2(status.waitFor(notFound), qPrintable(status.messages.join('\n')));
    const qsizetype at = status.messages.indexOf(notFound);
    QVERIFY(QTest::qWaitFor([&] { return status.messages.size() > at + 1; }, 2000));
    QCOMPARE(status.messages[at + 1], QStringLiteral("Waiting for local vltwallet service..."));
    QVERIFY(!controllerOf(window).isRunning());
    QVERIFY(!MainWindowTestAccess::backendStartPending(window));

    // A failed overview says the same, for longer, and starts nothing.
    emit apiClientOf(window).requestFailed(QStringLiteral("overview"),
                                           QStringLiteral("Connection refused"));
    QCOMPARE(status.current(), notFound);
    QVERIFY(openBoxes(window).isEmpty());
}

// A backend that ends by itself is reported stopped and not restarted by
// that report; the next refresh, or a failed overview, starts it again.
// While it runs, a refused overview only shows the failure.
void MainWindowFlowsTest::backendThatExitsIsStartedAgainByNextRefresh() {
    const QString dir = freshDir();
    const QString runs = dir + QStringLiteral("/runs");
    const QString quit = dir + QStringLiteral("/quit");
    const QString script = writeScript(
        dir + QStringLiteral("/exits-when-told"),
        QStringLiteral("echo $$ >> '%1'\nwhile [ ! -e '%2' ]; do sleep 0.05; done\nexit 0\n")
            .arg(runs, quit)
            .toUtf8());
    QVERIFY(!script.isEmpty());
    storeScriptBackend(script);
    const auto runCount = [&] {
        QFile file(runs);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    };
    const auto tellToExit = [&] {
        QFile file(quit);
        return file.open(QIODevice::WriteOnly);
    };

    MainWindow window;
    StatusRecorder status(window);
    window.show();
    vltqt::ServiceController& controller = controllerOf(window);
    const QString refused =
        QStringLiteral("Wallet Sync failed: Unable to connect to the local wallet service.");
    QVERIFY2(status.waitFor(refused), qPrintable(status.messages.join('\n')));
    QVERIFY(controller.isRunning());
    QTest::qWait(300);  // the refresh after the first show fails the same way
    QCOMPARE(runCount(), 1);

    status.messages.clear();
    QVERIFY(tellToExit());
    QVERIFY(status.waitFor(QStringLiteral("Local vltwallet service stopped.")));
    QVERIFY(!controller.isRunning());
    QTest::qWait(300);
    QCOMPARE(runCount(), 1);
    QVERIFY(openBoxes(window).isEmpty());

    QVERIFY(QFile::remove(quit));
    emit apiClientOf(window).requestFailed(QStringLiteral("overview"),
                                           QStringLiteral("Connection refused"));
    QCOMPARE(status.current(), QStringLiteral("Starting local vltwallet service..."));
    QVERIFY(QTest::qWaitFor([&] { return runCount() == 2; }, 5000));

    QVERIFY(tellToExit());
    QVERIFY(QTest::qWaitFor([&] { return !controller.isRunning(); }, 5000));
    QVERIFY(QFile::remove(quit));
    MainWindowTestAccess::refresh(window);
    QCOMPARE(status.current(), QStringLiteral("Starting local vltwallet service..."));
    QVERIFY(QTest::qWaitFor([&] { return runCount() == 3; }, 5000));
    QVERIFY(window.close());
    QVERIFY(!controller.isRunning());

    // Once closed, no late refresh brings a backend back that nothing would
    // stop again.
    MainWindowTestAccess::refresh(window);
    QTest::qWait(300);
    QVERIFY(!controller.isRunning());
    QCOMPARE(runCount(), 3);
}

void MainWindowFlowsTest::backendIgnoringTerminationIsKilledOnClose() {
    const QString dir = freshDir();
    const QString pidFile = dir + QStringLiteral("/pid");
    // The ignored signal survives exec, so the sleeping process ignores the
    // request to terminate too and keeps the script's process id.
    const QString script = writeScript(
        dir + QStringLiteral("/ignores-term"),
        QStringLiteral("trap '' TERM\necho $$ > '%1'\nexec sleep 600\n").arg(pidFile).toUtf8());
    QVERIFY(!script.isEmpty());
    storeScriptBackend(script);

    MainWindow window;
    StatusRecorder status(window);
    window.show();
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(pidFile).size() > 0; }, 5000));
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const qint64 pid = file.readAll().trimmed().toLongLong();
    QVERIFY(pid > 0);
    QVERIFY(!processGone(pid));

    QElapsedTimer closing;
    closing.start();
    QVERIFY(window.close());
    const qint64 closeMs = closing.elapsed();
    qInfo("close with a backend ignoring termination took %lld ms", static_cast<long long>(closeMs));
    QVERIFY2(closeMs < kStopLimitMs + kStopMarginMs, qPrintable(QString::number(closeMs)));
    QVERIFY(!window.isVisible());
    QVERIFY(!controllerOf(window).isRunning());
    QVERIFY(processGone(pid));
    // The forced end is no failure to report.
    QVERIFY(openBoxes(window).isEmpty());
    QCOMPARE(status.indexOfPrefix(QStringLiteral("Local vltwallet Service failed")), -1);
}

QTEST_MAIN(MainWindowFlowsTest)
#include "main_window_flows_test.moc"
