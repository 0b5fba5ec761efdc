// Helpers shared by the main window's tests: access to the window's private
// steps, a private settings store per test binary, a recorder of status-bar
// messages, the window's open warning boxes, overview records built in code
// and small shell scripts that stand in for the backend program.
//
// Everything here runs on the test's GUI thread.
#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include "app/main_window.h"
#include "core/api_client.h"
#include "core/records.h"
#include "core/service_controller.h"

namespace vltqt {

// The window keeps these steps private; the tests call them directly.
struct MainWindowTestAccess {
    static QString friendlyErrorMessage(const QString& message) {
        return MainWindow::friendlyErrorMessage(message);
    }
    static QString operationTitle(const QString& operation) {
        return MainWindow::operationTitle(operation);
    }
    static QString backendNotFoundMessage(const MainWindow& window) {
        return window.backendNotFoundMessage();
    }
    static void refresh(MainWindow& window) { window.refresh(); }
    static bool walletExists(const MainWindow& window) { return window.walletExists; }
    static bool backendStartPending(const MainWindow& window) { return window.backendStartPending; }
};

}  // namespace vltqt

namespace mwtest {

using vltqt::MainWindow;

// Points the native settings store of this process at a temporary folder,
// so no test reads or writes the user's settings. Create it before the
// first window.
class SettingsSandbox {
public:
    SettingsSandbox() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
        // Child processes (the backend) look here too, should they ever ask.
        qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
    }
    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

inline QSettings store() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Veltrium"),
                     QStringLiteral("vltwallet-qt"));
}

// Replaces the whole store with the four backend and language keys; the
// geometry key stays absent, so its presence afterwards shows a rewrite.
inline void writeStore(const QString& language, const QString& url, const QString& program,
                       const QStringList& arguments) {
    QSettings s = store();
    s.clear();
    s.setValue(QStringLiteral("ui/language"), language);
    s.setValue(QStringLiteral("backend/url"), url);
    s.setValue(QStringLiteral("backend/program"), program);
    s.setValue(QStringLiteral("backend/arguments"), arguments);
    s.sync();
}

// Arguments that pass the repair rule and name no node anywhere but here.
inline QStringList harmlessArguments(const QString& walletDir) {
    return {QStringLiteral("serve"), QStringLiteral("--network"), QStringLiteral("simnet"),
            QStringLiteral("--walletdir"), walletDir, QStringLiteral("--rpc"),
            QStringLiteral("http://127.0.0.1:9"), QStringLiteral("--listen"),
            QStringLiteral("127.0.0.1:9")};
}

// Every non-empty message the status bar showed since construction of the
// recorder, in order.
class StatusRecorder {
public:
    explicit StatusRecorder(MainWindow& window) : bar_(window.statusBar()) {
        QObject::connect(bar_, &QStatusBar::messageChanged, bar_, [this](const QString& text) {
            if (!text.isEmpty()) messages.append(text);
        });
    }
    QString current() const { return bar_->currentMessage(); }
    bool waitFor(const QString& text, int timeoutMs = 5000) {
        return QTest::qWaitFor([&] { return messages.contains(text); }, timeoutMs);
    }
    bool waitForPrefix(const QString& prefix, int timeoutMs = 5000) {
        return QTest::qWaitFor([&] { return indexOfPrefix(prefix) >= 0; }, timeoutMs);
    }
    qsizetype indexOfPrefix(const QString& prefix, qsizetype from = 0) const {
        for (qsizetype i = from; i < messages.size(); ++i) {
            if (messages[i].startsWith(prefix)) return i;
        }
        return -1;
    }

    QStringList messages;

private:
    QStatusBar* bar_;
};

// The window's warning boxes that are shown right now.
inline QList<QMessageBox*> openBoxes(const MainWindow& window) {
    QList<QMessageBox*> shown;
    for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
        if (box->isVisible()) shown.append(box);
    }
    return shown;
}

// Presses OK like the user would; the box reports its end at once and
// deletes itself later.
inline void pressOk(QMessageBox* box) {
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
}

// Runs what the window queued for the event loop at construction (its
// zero-delay refresh), so a test's own steps come after it.
inline void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

inline vltqt::ApiClient& apiClientOf(MainWindow& window) {
    return *window.findChild<vltqt::ApiClient*>(QStringLiteral("apiClient"));
}
inline vltqt::ServiceController& controllerOf(MainWindow& window) {
    return *window.findChild<vltqt::ServiceController*>(QStringLiteral("serviceController"));
}
inline QListWidget& navListOf(MainWindow& window) {
    return *window.findChild<QListWidget*>(QStringLiteral("navList"));
}

// The smallest overview that tells the window whether a wallet exists.
inline vltqt::Overview overviewWithWallet(bool exists) {
    vltqt::Overview overview;
    overview.wallet.exists = exists;
    overview.wallet.path = exists ? QStringLiteral("/tmp/wallets/simnet/wallet.json") : QString();
    overview.wallet.network = QStringLiteral("simnet");
    overview.rpc_url = QStringLiteral("http://127.0.0.1:9");
    return overview;
}

// Writes an executable shell script and returns its path.
inline QString writeScript(const QString& path, const QByteArray& body) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QString();
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

}  // namespace mwtest
