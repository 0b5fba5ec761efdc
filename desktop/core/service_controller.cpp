#include "core/service_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "desktop_build_settings.h"

namespace vltqt {

namespace {

constexpr int kTerminateGraceMs = 3000;
constexpr int kKillGraceMs = 1000;

// The backend's file name beside the client, which is where the installer
// puts it.
QString bundledBackendPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(backendProgramFileName());
}

}  // namespace

ServiceController::ServiceController(QObject* parent) : QObject(parent) {
    connect(&process_, &QProcess::started, this, &ServiceController::serviceStarted);
    connect(&process_, &QProcess::readyReadStandardOutput, this,
            [this] { forwardOutput(QProcess::StandardOutput); });
    connect(&process_, &QProcess::readyReadStandardError, this,
            [this] { forwardOutput(QProcess::StandardError); });
    connect(&process_, &QProcess::errorOccurred, this, &ServiceController::onProcessError);
    connect(&process_, &QProcess::finished, this, &ServiceController::onProcessFinished);
}

ServiceController::~ServiceController() {
    if (process_.state() == QProcess::NotRunning) return;
    // The owner normally stops the backend first. If it did not, end the
    // child here rather than leave QProcess to do it, and tell nobody: the
    // receivers may already be half destroyed.
    disconnect(&process_, nullptr, this, nullptr);
    process_.kill();
    process_.waitForFinished(kKillGraceMs);
}

bool ServiceController::isRunning() const { return process_.state() != QProcess::NotRunning; }

QString ServiceController::program() const { return program_; }

void ServiceController::setProgram(const QString& program) { program_ = program; }

QStringList ServiceController::arguments() const { return arguments_; }

void ServiceController::setArguments(const QStringList& arguments) { arguments_ = arguments; }

void ServiceController::start() {
    if (program_.isEmpty()) {
        emit serviceError(QStringLiteral("No vltwallet backend program configured."));
        return;
    }
    if (process_.state() != QProcess::NotRunning) return;
    stopping_ = false;
    // A backend given by path runs in its own folder, as it would when
    // started from there by hand; a bare name is left to the system's lookup.
    const QFileInfo file(program_);
    if (file.exists()) process_.setWorkingDirectory(file.absolutePath());
    process_.start(program_, arguments_, QIODevice::ReadWrite);
}

void ServiceController::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    stopping_ = true;
    process_.terminate();
    if (process_.waitForFinished(kTerminateGraceMs)) return;
    process_.kill();
    process_.waitForFinished(kKillGraceMs);
}

void ServiceController::forwardOutput(QProcess::ProcessChannel channel) {
    const QByteArray chunk = channel == QProcess::StandardOutput ? process_.readAllStandardOutput()
                                                                 : process_.readAllStandardError();
    emit serviceLog(QString::fromUtf8(chunk));
}

void ServiceController::onProcessError(QProcess::ProcessError) {
    if (stopping_) return;
    emit serviceError(process_.errorString());
}

void ServiceController::onProcessFinished() {
    stopping_ = false;
    emit serviceStopped();
}

QString backendProgramFileName() {
#ifdef Q_OS_WIN
    return QStringLiteral("vltwallet.exe");
#else
    return QStringLiteral("vltwallet");
#endif
}

QString defaultBackendProgram() {
    const QString bundled = bundledBackendPath();
    if (QFileInfo::exists(bundled)) return bundled;
    return backendProgramFileName();
}

QStringList defaultBackendArguments() {
    // Every value is spelled out, also where it equals the service's own
    // default; the network must be, since the service alone would run simnet.
    return {QStringLiteral("serve"),
            QStringLiteral("--network"),
            QStringLiteral("mainnet"),
            QStringLiteral("--walletdir"),
            QDir::homePath() + QStringLiteral("/.vltwallet"),
            QStringLiteral("--rpc"),
            build::officialRpcUrl(),
            QStringLiteral("--listen"),
            QStringLiteral("127.0.0.1:19709")};
}

bool backendProgramNeedsRepair(const QString& program) {
    if (program.trimmed().isEmpty()) return true;
    const QFileInfo stored(program);
    if (stored.fileName().toLower() != backendProgramFileName().toLower()) return false;
    // Any copy of the backend but the one beside the client, such as one in
    // an older installation folder, is replaced so that client and backend
    // always come from the same release.
    return stored.absoluteFilePath() != QFileInfo(bundledBackendPath()).absoluteFilePath();
}

bool backendArgumentsNeedRepair(const QStringList& arguments) {
    if (arguments.isEmpty()) return true;
    const QString joined = arguments.join(QLatin1Char(' '));
    if (!joined.contains(QLatin1String("--walletdir"))) return true;
    // Node URLs that earlier releases stored as their defaults: a node on the
    // same machine, then the public endpoints before they moved to https.
    QStringList outdated = build::legacyRpcUrls();
    outdated.prepend(QStringLiteral("http://127.0.0.1:9509"));
    for (const QString& url : outdated) {
        if (joined.contains(url)) return true;
    }
    return false;
}

}  // namespace vltqt
