// The backend process controller against small shell scripts that stand in
// for the wallet service, and the default and repair rules for the stored
// backend settings.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include "core/service_controller.h"
#include "desktop_build_settings.h"

using namespace vltqt;

namespace {

// The signals of one controller, recorded in the order they arrive.
class Recorder {
public:
    // The controller is the sender and the context object, so in this single thread the lambdas
    // run directly inside the emit. An entry is therefore in `order` before the controller call
    // that raised it returns, and tests can compare the list right after `stop()`.
    explicit Recorder(ServiceController& controller)
        : started(&controller, &ServiceController::serviceStarted),
          stopped(&controller, &ServiceController::serviceStopped),
          logs(&controller, &ServiceController::serviceLog),
          errors(&controller, &ServiceController::serviceError) {
        // Separate spies can count their own signals but cannot tell which of two signals came
        // first. Appending to one shared list keeps that relation, for example error before
        // stopped.
        QObject::connect(&controller, &ServiceController::serviceStarted, &controller,
                         [this] { order << QStringLiteral("started"); });
        QObject::connect(&controller, &ServiceController::serviceStopped, &controller,
                         [this] { order << QStringLiteral("stopped"); });
        QObject::connect(&controller, &ServiceController::serviceError, &controller,
                         [this] { order << QStringLiteral("error"); });
    }

    // Returns the log chunks in arrival order with their line ends still on them, so a script's
    // `echo up` is expected as "up\n".
    QStringList logTexts() const {
        QStringList out;
        for (const QList<QVariant>& args : logs) out << args.at(0).toString();
        return out;
    }

    // A spy keeps one argument list for each emission: `errors.at(0).at(0)` is the first argument
    // of the first error.
    QSignalSpy started;
    QSignalSpy stopped;
    QSignalSpy logs;
    QSignalSpy errors;
    // Log chunks are left out on purpose: where they fall between started and stopped depends on
    // pipe timing, so an exact comparison would be unstable with them in it.
    QStringList order;
};

}  // namespace

// One object of this class runs all the slots, and a slot with a `_data` partner runs once for
// each row that partner adds. The scripts of different tests share one folder, so they need
// different names unless a rewrite is intended.
class ServiceControllerTest : public QObject {
    Q_OBJECT

private slots:
    void startWithoutProgramReportsAndStartsNothing();
    void backendRunsInItsOwnFolderAndBothStreamsReachTheLog_data();
    void backendRunsInItsOwnFolderAndBothStreamsReachTheLog();
    void startWhileStartingOrRunningDoesNothing();
    void stopWhileNothingRunsDoesNothing();
    void backendIgnoringTerminateIsKilledWithoutAnError();
    void programThatCannotRunReportsOnlyAnError_data();
    void programThatCannotRunReportsOnlyAnError();
    void backendKilledBySomeoneElseReportsErrorThenStopped();
    void laterStartUsesTheSettingsOfThatMoment();

    void defaultArgumentsServeMainnetFromTheCurrentHome();
    void defaultProgramFallsBackToTheBareName();
    void programRepairRule_data();
    void programRepairRule();
    void argumentsRepairRule_data();
    void argumentsRepairRule();

private:
    // Writes an executable shell script `name` into the temporary folder.
    QString script(const QString& name, const QByteArray& body);

    // Created with the test object and removed, with the scripts in it, when that object goes
    // away.
    QTemporaryDir dir_;
};

// Truncating matters because a data-driven test writes the same name again for its next row, and a
// shorter body would otherwise keep the tail of the older one.
QString ServiceControllerTest::script(const QString& name, const QByteArray& body) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    // The checking macros leave a function with a plain return, which does not fit one that
    // returns a value, so a failed open ends the whole run instead.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    // The controller is given the file itself as its program, not a shell command, so the
    // interpreter line is what lets the system run it.
    file.write("#!/bin/sh\n" + body);
    // Closing flushes the text to disk. It must also come before any start, because the system can
    // refuse to run a file that is still open for writing.
    file.close();
    // This replaces the whole permission set. Read permission is needed as well as execute, since
    // the shell opens the script by its path.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void ServiceControllerTest::startWithoutProgramReportsAndStartsNothing() {
    ServiceController controller;
    controller.setArguments(defaultBackendArguments());
    Recorder signals_(controller);
    controller.start();
    // No event loop has run since `start()`, so the error has to be emitted inside that call
    // rather than later.
    QCOMPARE(signals_.errors.size(), 1);
    QCOMPARE(signals_.errors.at(0).at(0).toString(),
             QStringLiteral("No vltwallet backend program configured."));
    QVERIFY(!controller.isRunning());
    // Gives a late started or stopped signal the chance to show up before the order is compared.
    QTest::qWait(100);
    QCOMPARE(signals_.order, QStringList{QStringLiteral("error")});
}

void ServiceControllerTest::backendRunsInItsOwnFolderAndBothStreamsReachTheLog_data() {
    QTest::addColumn<int>("exitCode");
    QTest::newRow("exits with 0") << 0;
    // The exit code is not looked at: a backend that gives up (say, because
    // its port is taken) only reports that it stopped.
    QTest::newRow("exits with 1") << 1;
}

void ServiceControllerTest::backendRunsInItsOwnFolderAndBothStreamsReachTheLog() {
    QFETCH(int, exitCode);
    // Opening a file does not create its parent folder, so the folder comes first. On the second
    // row it already exists, which `mkpath` accepts.
    QDir(dir_.path()).mkpath(QStringLiteral("bundle"));
    // Each echo is one write, so each stream delivers one chunk.
    const QString program = script(QStringLiteral("bundle/backend"),
                                   "echo \"$(pwd)|$1|$2|$3\"\n"
                                   "echo 'listen failed' >&2\n"
                                   "exit " +
                                       QByteArray::number(exitCode) + "\n");
    ServiceController controller;
    controller.setProgram(program);
    // The argument with a space shows that the list reaches the program unsplit. Had it been
    // joined and split again, `$2` would be "two" and `$3` would be "words".
    controller.setArguments({QStringLiteral("serve"), QStringLiteral("two words"),
                             QStringLiteral("--listen=127.0.0.1:19709")});
    Recorder signals_(controller);
    controller.start();
    QVERIFY(signals_.stopped.wait(10000));

    QCOMPARE(signals_.order, (QStringList{QStringLiteral("started"), QStringLiteral("stopped")}));
    QStringList logs = signals_.logTexts();
    // Output and error text travel through two pipes, so either chunk may arrive first. Sorting
    // fixes the order: the folder line starts with "/", which sorts before the "l" of "listen
    // failed".
    std::sort(logs.begin(), logs.end());
    // The temporary folder may be reached through a symbolic link, while `pwd` in the script
    // prints the resolved path, so the expected path is resolved too.
    const QString folder = QDir(dir_.filePath(QStringLiteral("bundle"))).canonicalPath();
    QCOMPARE(logs,
             (QStringList{folder + QStringLiteral("|serve|two words|--listen=127.0.0.1:19709\n"),
                          QStringLiteral("listen failed\n")}));
    QVERIFY(!controller.isRunning());
}

void ServiceControllerTest::startWhileStartingOrRunningDoesNothing() {
    // `exec` turns the shell into the sleep process, so the terminate reaches the sleep itself.
    // Without it the shell could die and leave a sleep running for up to 30 seconds.
    const QString program = script(QStringLiteral("sleeper"), "echo up\nexec sleep 30\n");
    ServiceController controller;
    controller.setProgram(program);
    Recorder signals_(controller);
    controller.start();
    QVERIFY(controller.isRunning());  // starting counts as running
    controller.start();
    // `wait` succeeds only for a signal that arrives during the wait, so this also shows that
    // started is not emitted from within `start()`.
    QVERIFY(signals_.started.wait(10000));
    QVERIFY(signals_.logs.wait(10000));
    controller.start();
    // A second process or an "already running" error could only show up once events are handled,
    // hence the pause before the counts are checked.
    QTest::qWait(100);
    QCOMPARE(signals_.started.size(), 1);
    QVERIFY(signals_.errors.isEmpty());

    // A plain terminate ends it; the error the process layer reports for
    // that is the stop's own and stays unreported.
    controller.stop();
    // Nothing runs the event loop between `stop()` and these checks, so the stop has to be
    // complete, stopped signal included, by the time it returns.
    QVERIFY(!controller.isRunning());
    QCOMPARE(signals_.order, (QStringList{QStringLiteral("started"), QStringLiteral("stopped")}));
}

void ServiceControllerTest::stopWhileNothingRunsDoesNothing() {
    ServiceController controller;
    // With a valid program set, the silence checked below comes from there being no process, not
    // from a missing setting.
    controller.setProgram(script(QStringLiteral("unused"), "exit 0\n"));
    Recorder signals_(controller);
    controller.stop();
    QTest::qWait(50);
    QVERIFY(signals_.order.isEmpty());
    QVERIFY(signals_.logs.isEmpty());
}

void ServiceControllerTest::backendIgnoringTerminateIsKilledWithoutAnError() {
    // An ignored signal stays ignored in child processes, so neither the shell nor its short
    // sleeps react to a terminate. The endless loop then leaves the kill signal, which cannot be
    // trapped, as the only way out.
    const QString program = script(QStringLiteral("stubborn"),
                                   "trap '' TERM\n"
                                   "echo ready\n"
                                   "while :; do sleep 0.1; done\n");
    ServiceController controller;
    controller.setProgram(program);
    Recorder signals_(controller);
    controller.start();
    // Only once it has printed is the trap in place.
    QVERIFY(signals_.logs.wait(10000));

    QElapsedTimer clock;
    clock.start();
    controller.stop();
    // Read right after `stop()` so that the checks below do not count towards the measured time.
    const qint64 elapsed = clock.elapsed();

    QVERIFY(!controller.isRunning());
    // Killed only after the 3000 ms grace, and control is back within the
    // 4000 ms bound (a little slack for a loaded, sanitised test machine).
    QVERIFY2(elapsed >= 2900, qPrintable(QString::number(elapsed)));
    QVERIFY2(elapsed < 4500, qPrintable(QString::number(elapsed)));
    // A process error caused by the kill could still be queued, and it would appear as a third
    // entry in the order.
    QTest::qWait(100);
    QCOMPARE(signals_.order, (QStringList{QStringLiteral("started"), QStringLiteral("stopped")}));
}

void ServiceControllerTest::programThatCannotRunReportsOnlyAnError_data() {
    QTest::addColumn<QString>("program");
    QTest::newRow("missing file") << dir_.filePath(QStringLiteral("no-such-dir/vltwallet"));
    QTest::newRow("bare name not on PATH") << QStringLiteral("vltwallet-not-installed-anywhere");
    // This row holds only a script name, not a path: the test body recognises it and creates the
    // file.
    QTest::newRow("no permission to run") << QStringLiteral("not-executable");
}

void ServiceControllerTest::programThatCannotRunReportsOnlyAnError() {
    QFETCH(QString, program);
    if (program == QLatin1String("not-executable")) {
        program = script(program, "exit 0\n");
        // Takes away the execute bit that `script()` has just set, so the file exists and is
        // readable but cannot be started.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner);
    }
    ServiceController controller;
    controller.setProgram(program);
    Recorder signals_(controller);
    controller.start();
    QVERIFY(signals_.errors.wait(10000));
    // The wording depends on the system, so the test only asks for some text.
    QVERIFY(!signals_.errors.at(0).at(0).toString().isEmpty());
    QTest::qWait(200);
    QCOMPARE(signals_.order, QStringList{QStringLiteral("error")});
    QVERIFY(!controller.isRunning());
}

void ServiceControllerTest::backendKilledBySomeoneElseReportsErrorThenStopped() {
    // `$$` is the shell's own process id, so the script dies from a kill signal that no `stop()`
    // asked for. That is what separates this case from the stubborn backend, whose kill stays
    // unreported.
    const QString program = script(QStringLiteral("crasher"), "kill -KILL $$\n");
    ServiceController controller;
    controller.setProgram(program);
    Recorder signals_(controller);
    controller.start();
    QVERIFY(signals_.stopped.wait(10000));
    // The error comes before stopped, so a listener already has the reason when it learns that the
    // backend is gone.
    QCOMPARE(signals_.order, (QStringList{QStringLiteral("started"), QStringLiteral("error"),
                                          QStringLiteral("stopped")}));
    QVERIFY(!signals_.errors.at(0).at(0).toString().isEmpty());
}

void ServiceControllerTest::laterStartUsesTheSettingsOfThatMoment() {
    const QString first = script(QStringLiteral("first"), "echo \"first $1\"\n");
    const QString second = script(QStringLiteral("second"), "echo \"second $1\"\n");
    ServiceController controller;
    controller.setProgram(first);
    controller.setArguments({QStringLiteral("a")});
    Recorder signals_(controller);
    controller.start();
    // The first run must be over before the next start, because a start during a run is ignored.
    QVERIFY(signals_.stopped.wait(10000));

    controller.setProgram(second);
    controller.setArguments({QStringLiteral("b")});
    QCOMPARE(controller.program(), second);
    QCOMPARE(controller.arguments(), QStringList{QStringLiteral("b")});
    controller.start();
    // Polls the count instead of waiting for a new emission, so it also passes if the second stop
    // has already been recorded.
    QTRY_COMPARE_WITH_TIMEOUT(signals_.stopped.size(), 2, 10000);
    QCOMPARE(signals_.logTexts(),
             (QStringList{QStringLiteral("first a\n"), QStringLiteral("second b\n")}));
}

void ServiceControllerTest::defaultArgumentsServeMainnetFromTheCurrentHome() {
    const QByteArray savedHome = qgetenv("HOME");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    const QStringList arguments = defaultBackendArguments();
    // Restored before the first comparison: a failing one leaves the function at once, and later
    // tests would then run with a home folder that has been deleted.
    qputenv("HOME", savedHome);

    QCOMPARE(arguments,
             (QStringList{QStringLiteral("serve"), QStringLiteral("--network"),
                          QStringLiteral("mainnet"), QStringLiteral("--walletdir"),
                          home.path() + QStringLiteral("/.vltwallet"), QStringLiteral("--rpc"),
                          build::officialRpcUrl(), QStringLiteral("--listen"),
                          QStringLiteral("127.0.0.1:19709")}));
    QVERIFY(build::officialRpcUrl().startsWith(QLatin1String("https://")));
    QVERIFY(build::officialRpcUrl().endsWith(QLatin1String("/rpc")));
    // The defaults must pass their own repair rule, or replacing bad arguments with them would
    // leave a list that still needs repair.
    QVERIFY(!backendArgumentsNeedRepair(arguments));
}

void ServiceControllerTest::defaultProgramFallsBackToTheBareName() {
    QCOMPARE(backendProgramFileName(), QStringLiteral("vltwallet"));
    // No backend sits beside the test executable.
    QVERIFY(!QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/vltwallet")));
    // A name without a folder leaves it to the search path to find the program at start.
    QCOMPARE(defaultBackendProgram(), QStringLiteral("vltwallet"));
    QVERIFY(backendProgramNeedsRepair(QStringLiteral("/opt/old-release/vltwallet")));
}

void ServiceControllerTest::programRepairRule_data() {
    // Taken from the running test executable, so the rows hold wherever the build folder lies.
    const QString besideClient = QCoreApplication::applicationDirPath();
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("needsRepair");
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("blank") << QStringLiteral("  \t ") << true;
    QTest::newRow("another program elsewhere")
        << QStringLiteral("/opt/tools/wallet-backend") << false;
    // The whole file name counts, not its beginning: "vltwallet-dev" is another program and is
    // kept.
    QTest::newRow("another program beside the client")
        << besideClient + QStringLiteral("/vltwallet-dev") << false;
    QTest::newRow("backend in an older folder")
        << QStringLiteral("/opt/vltwallet-0.9/vltwallet") << true;
    QTest::newRow("backend in upper case elsewhere")
        << QStringLiteral("/opt/old/VLTWALLET") << true;
    // The fallback test above requires that no such file exists, yet this path is accepted, so the
    // rule compares paths and does not look at the disk.
    QTest::newRow("backend beside the client")
        << besideClient + QStringLiteral("/vltwallet") << false;
    // The path comparison is exact, so only the name itself is compared
    // without regard to case.
    QTest::newRow("upper case beside the client")
        << besideClient + QStringLiteral("/VltWallet") << true;
}

void ServiceControllerTest::programRepairRule() {
    QFETCH(QString, program);
    QFETCH(bool, needsRepair);
    QCOMPARE(backendProgramNeedsRepair(program), needsRepair);
}

void ServiceControllerTest::argumentsRepairRule_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("needsRepair");
    const QStringList defaults = defaultBackendArguments();
    // Copies the defaults and swaps the element after "--rpc": that option is at index 5, so index
    // 6 is replaced. The option has to be in the defaults, because a failed search gives -1 and
    // index 0, "serve", would be overwritten.
    auto withRpc = [&defaults](const QString& url) {
        QStringList changed = defaults;
        changed[changed.indexOf(QStringLiteral("--rpc")) + 1] = url;
        return changed;
    };
    QTest::newRow("defaults") << defaults << false;
    QTest::newRow("empty") << QStringList() << true;
    QTest::newRow("no wallet directory")
        << QStringList{QStringLiteral("serve"), QStringLiteral("--network"),
                       QStringLiteral("mainnet")}
        << true;
    QTest::newRow("single-dash wallet directory")
        << QStringList{QStringLiteral("serve"), QStringLiteral("-walletdir"), QStringLiteral("/w")}
        << true;
    QTest::newRow("wallet directory in upper case")
        << QStringList{QStringLiteral("serve"), QStringLiteral("--WALLETDIR"), QStringLiteral("/w")}
        << true;
    // The joined form counts as a wallet directory, while the single-dash and upper-case spellings
    // above do not.
    QTest::newRow("wallet directory joined to its value")
        << QStringList{QStringLiteral("serve"), QStringLiteral("--walletdir=/w")} << false;
    // Shares port 9509 with the old local node but has another host, so the port alone does not
    // trigger a repair.
    QTest::newRow("own node of the user")
        << withRpc(QStringLiteral("http://10.1.2.3:9509/rpc")) << false;
    QTest::newRow("old local node") << withRpc(QStringLiteral("http://127.0.0.1:9509")) << true;
    QTest::newRow("old local node inside a longer argument")
        << QStringList{QStringLiteral("serve"), QStringLiteral("--walletdir"), QStringLiteral("/w"),
                       QStringLiteral("--rpc=http://127.0.0.1:9509/rpc")}
        << true;
    const QStringList legacy = build::legacyRpcUrls();
    // Guards the loop below: with an empty list it would add no rows and the legacy addresses
    // would go untested without notice.
    QCOMPARE(legacy.size(), 3);
    for (const QString& url : legacy) {
        QVERIFY(url.startsWith(QLatin1String("http://")) && url.endsWith(QLatin1String("/rpc")));
        QTest::newRow(qPrintable(QStringLiteral("legacy ") + url)) << withRpc(url) << true;
    }
}

void ServiceControllerTest::argumentsRepairRule() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, needsRepair);
    QCOMPARE(backendArgumentsNeedRepair(arguments), needsRepair);
}

// Starts a core application without a display. The process signals need its event loop, and
// `applicationDirPath()` needs the application object.
QTEST_GUILESS_MAIN(ServiceControllerTest)
#include "service_controller_test.moc"
