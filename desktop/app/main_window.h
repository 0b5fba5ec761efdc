// The one window of vltwallet-qt: a sidebar with the product heading and the
// navigation list, a header with the current page's title and subtitle, the
// stack of seven pages and a status bar.
//
// The window owns the API client, the backend process controller, the pages
// and the 15-second refresh timer. It is the only object that talks to the
// API client: pages hand it requests through their signals, and it hands
// them plain records back. It keeps the user's settings, applies the
// interface language, decides which pages may be visited, keeps the local
// backend running and turns every failure into words for the user.
//
// GUI thread only. Nothing here blocks the event loop except the bounded
// stop of the backend (at most 4000 ms) on close and on quit.
#pragma once

#include <QMainWindow>
#include <QString>

#include "app/warning_boxes.h"

class QCloseEvent;
class QLabel;
class QListWidget;
class QShowEvent;
class QStackedWidget;
class QTimer;
class QUrl;

namespace vltqt {

class ApiClient;
class MultisigPage;
class OverviewPage;
class ReceivePage;
class SendPage;
class ServiceController;
class SettingsPage;
class TransactionsPage;
class WelcomePage;
struct Overview;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);

protected:
    // Marks the window as closing, stores the settings and stops the backend
    // (blocking up to 4000 ms) before the close is accepted.
    void closeEvent(QCloseEvent* event) override;
    // The first show fixes the size at 1024 by 648 and, 120 ms later, lets
    // the window be resized and refreshes.
    void showEvent(QShowEvent* event) override;

private:
    // Lets the desktop tests call the private steps below directly.
    friend struct MainWindowTestAccess;

    void buildUi();
    void connectSignals();
    void addPageShortcuts();

    // Navigation and language.
    void setCurrentPage(int index);
    void applyWalletState(bool exists);
    void updateNavigationEnabled();
    void setLanguage(const QString& code, bool persist);
    void retranslateUi();
    static QString pageTitleFor(int index);
    static QString pageSubtitleFor(int index);

    // Settings store.
    void loadSettings();
    void saveSettings();

    // Backend supervision and request flows.
    void refresh();
    void startBackendIfNeeded();
    QString backendNotFoundMessage() const;
    void enterWallet();
    void showOverview(const Overview& overview);
    void handleServiceError(const QString& message);
    void handleRequestFailed(const QString& operation, const QString& message);
    static QString friendlyErrorMessage(const QString& message);
    static QString operationTitle(const QString& operation);

    // Shows an already translated and filled text in the status bar for
    // `timeoutMs` (0: until replaced).
    void showStatus(const QString& text, int timeoutMs);

    ApiClient* apiClient = nullptr;
    ServiceController* serviceController = nullptr;
    WarningBoxes warningBoxes{this};

    bool walletExists = false;
    bool shownOnce = false;
    bool backendStartPending = false;
    bool closing = false;
    QString languageCode;

    QLabel* brandTitle = nullptr;
    QLabel* brandSubtitle = nullptr;
    QListWidget* navList = nullptr;
    QLabel* pageTitle = nullptr;
    QLabel* pageSubtitle = nullptr;
    QStackedWidget* pageStack = nullptr;

    WelcomePage* welcomePage = nullptr;
    OverviewPage* overviewPage = nullptr;
    ReceivePage* receivePage = nullptr;
    SendPage* sendPage = nullptr;
    TransactionsPage* transactionsPage = nullptr;
    MultisigPage* multisigPage = nullptr;
    SettingsPage* settingsPage = nullptr;

    QTimer* refreshTimer = nullptr;
};

}  // namespace vltqt
