// Owner of the backend child process: the console program `vltwallet` run in
// its `serve` mode, which the API client then talks to over HTTP. The
// controller knows which program to run with which arguments, starts and
// stops it, forwards what it prints and reports start, end and failure as
// signals. When to start the backend is the main window's decision.
//
// Also here: the default backend program and argument list, and the rules by
// which stored settings are replaced by those defaults at start-up.
//
// Not thread-safe: the controller lives on the GUI thread and its process
// notifications arrive through that thread's event loop. stop() blocks the
// calling thread for at most 4000 ms.
#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace vltqt {

class ServiceController : public QObject {
    Q_OBJECT

public:
    explicit ServiceController(QObject* parent = nullptr);
    ~ServiceController() override;

    ServiceController(const ServiceController&) = delete;
    ServiceController& operator=(const ServiceController&) = delete;

    // True in every process state other than not running (starting counts).
    bool isRunning() const;

    // Path or bare file name of the backend program; initially empty. A new
    // value is used by the next start(), never by a running process.
    QString program() const;
    void setProgram(const QString& program);

    // Arguments passed unchanged to the program; initially empty. Used by
    // the next start().
    QStringList arguments() const;
    void setArguments(const QStringList& arguments);

public slots:
    // Starts the program unless one is already starting or running. With no
    // program set, reports serviceError("No vltwallet backend program
    // configured.") and starts nothing. When the program names an existing
    // file, it runs in that file's directory. The environment is inherited.
    void start();
    // Asks the process to terminate, waits up to 3000 ms, then kills it and
    // waits up to 1000 ms more. Errors caused by this stop are not reported;
    // serviceStopped still is. Does nothing when nothing runs.
    void stop();

signals:
    // The process has started.
    void serviceStarted();
    // The process has finished, for whatever reason and with any exit code.
    void serviceStopped();
    // One chunk of output from standard output or standard error, decoded
    // as UTF-8 and otherwise unchanged: it may hold several lines or part of
    // one.
    void serviceLog(const QString& line);
    // The backend failed to start, or failed while running, outside a
    // requested stop. A failed start is followed by neither serviceStarted
    // nor serviceStopped.
    void serviceError(const QString& message);

private:
    void forwardOutput(QProcess::ProcessChannel channel);
    void onProcessError(QProcess::ProcessError error);
    void onProcessFinished();

    QProcess process_;
    QString program_;
    QStringList arguments_;
    // True from stop()'s terminate request until the process has finished;
    // it swallows the error the process layer reports for the forced end.
    bool stopping_ = false;
};

// File name of the backend program on this platform: "vltwallet.exe" on
// Windows, "vltwallet" where programs carry no extension.
QString backendProgramFileName();

// The backend program beside the client's own executable when that file
// exists, else its bare file name (looked up by the operating system).
// Needs a QCoreApplication.
QString defaultBackendProgram();

// The nine default arguments: serve on mainnet over "<home>/.vltwallet",
// the official node RPC endpoint, listening on 127.0.0.1:19709. Built anew
// from the current home directory on every call.
QStringList defaultBackendArguments();

// True when a stored program should be replaced by defaultBackendProgram():
// it is blank, or it names the backend (file name compared without regard
// to case) anywhere but beside the client. A program of another name is the
// user's choice and stays. Needs a QCoreApplication.
bool backendProgramNeedsRepair(const QString& program);

// True when stored arguments should be replaced by defaultBackendArguments():
// the list is empty, lacks "--walletdir", or names a node URL that earlier
// releases used by default.
bool backendArgumentsNeedRepair(const QStringList& arguments);

}  // namespace vltqt
