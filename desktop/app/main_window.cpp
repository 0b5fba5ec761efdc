/*
 * Builds the wallet's main window and routes what passes between the pages, the API client and the
 * local backend process. Page signals go to the client as requests; its replies fill the pages,
 * change the navigation or end as a status message or warning box. refresh() sits at the centre:
 * the timer, finished operations and a started backend call it, and it either starts the backend
 * or asks for a new overview. The flags walletExists, backendStartPending and closing decide which
 * pages open, whether a start is awaited and whether one is still allowed. Pages must exist before
 * signals are connected, and the service address before the first refresh.
 */
#include "app/main_window.h"

#include <algorithm>
#include <array>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPolygonF>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "app/window_settings.h"
#include "core/api_client.h"
#include "core/service_controller.h"
#include "i18n/language.h"
#include "pages/multisig_page.h"
#include "pages/overview_page.h"
#include "pages/receive_page.h"
#include "pages/send_page.h"
#include "pages/settings_page.h"
#include "pages/transactions_page.h"
#include "pages/welcome_page.h"

namespace vltqt {
namespace {

// Opening size, applied when the interface is built, after the settings are read and on first
// show, so all three must agree.
constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 648;
constexpr int kRefreshIntervalMs = 15000;
constexpr int kQrSize = 240;

// Status-bar time-outs: progress and success, submissions and failures, and
// the missing backend, which the user has to act on.
constexpr int kShortMessageMs = 3000;
constexpr int kLongMessageMs = 5000;
constexpr int kBackendMissingMs = 8000;

// Operation names compared with the one requestFailed carries; they choose how a failure is shown
// and must also match the names in operationTitle(). The service name is the exception:
// handleServiceError() supplies it, not the API client.
const QString kOverviewOperation = QStringLiteral("overview");
const QString kReceiveQrOperation = QStringLiteral("receive-qr");
const QString kCreateWalletOperation = QStringLiteral("create-wallet");
const QString kServiceOperation = QStringLiteral("service");

// One row per page; the row is also the page's index in the stack.
struct NavigationRow {
    const char* label;  // navigation label and header title
    const char* subtitle;
};

// The order must match the order in which buildUi() adds pages to the stack, since one index
// serves both. A new page needs an entry here, a larger array size and a widget at the same
// position there. The texts stay in English because they are the keys given to translate() at the
// moment of display.
constexpr std::array<NavigationRow, 7> kNavigation{{
    {"Welcome",
     "Create a new wallet on this Mac, or restore an existing wallet.json to continue from "
     "another machine."},
    {"Overview",
     "Review wallet balances, node status, stored keys, and spendable outputs at a glance."},
    {"Receive",
     "Generate fresh receive addresses, inspect public keys, and export QR codes for payments."},
    {"Send", "Prepare a payment, choose fee and change behavior, then confirm before broadcasting."},
    {"Transactions",
     "Search through transfers, coinbase rewards, and raw transaction details in one place."},
    {"Multisig",
     "Preview the project multisig address, export signer data, and save the final scripts."},
    {"Settings", "Switch language, review wallet information, and harden wallet security."},
}};
// Being first matters: updateNavigationEnabled() gates each row after this one, and
// applyWalletState() treats it as the place to go without a wallet.
constexpr int kWelcomeRow = 0;
constexpr int kOverviewRow = 1;
constexpr int kLastRow = static_cast<int>(kNavigation.size()) - 1;

// The rules starting with # match object names set in buildUi(); renaming a widget there without
// changing its rule silently drops its styling.
const char kStyleSheet[] = R"(
QMainWindow { background: #f4f7fb; color: #0f172a; }
QWidget { color: #0f172a; }
QGroupBox { font-size: 13px; font-weight: 700; border: 1px solid #dbe4f0; border-radius: 10px; margin-top: 10px; padding-top: 10px; background: #ffffff; }
QGroupBox::title { subcontrol-origin: margin; left: 14px; padding: 0 4px; color: #111827; }
QPushButton { background: #2563eb; color: white; border: none; border-radius: 8px; padding: 3px 6px; min-height: 22px; font-size: 10px; font-weight: 600; }
QPushButton:hover { background: #1d4ed8; }
QPushButton:disabled { background: #94a3b8; }
QLineEdit, QComboBox, QSpinBox, QTextEdit, QPlainTextEdit, QListWidget, QTableWidget { background: white; border: 1px solid #cbd5e1; border-radius: 8px; }
QLineEdit, QComboBox, QSpinBox { min-height: 28px; padding: 2px 8px; }
QComboBox { padding-right: 28px; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 24px; border-left: 1px solid #dbe4f0; }
QComboBox QAbstractItemView { border: 1px solid #dbe4f0; selection-background-color: #dbeafe; padding: 4px; }
QTextEdit, QPlainTextEdit, QListWidget { padding: 6px; }
QHeaderView::section { background: #eef2f7; border: none; border-bottom: 1px solid #d6deea; padding: 7px; font-weight: 700; }
QTableWidget { gridline-color: #eef2f7; selection-background-color: #dbeafe; selection-color: #0f172a; alternate-background-color: #f8fbff; }
QStatusBar { background: #ffffff; border-top: 1px solid #dbe4f0; }
#navList { background: #ffffff; border: 1px solid #dbe4f0; border-radius: 12px; padding: 8px; font-size: 16px; }
#navList::item { padding: 10px 10px; border-radius: 8px; margin: 2px 0; min-height: 28px; }
#navList::item:selected { background: #dbeafe; color: #1d4ed8; font-weight: 700; }
#pageHeader { background: #ffffff; border: 1px solid #dbe4f0; border-radius: 12px; }
#pageTitle { font-size: 21px; font-weight: 700; color: #0f172a; }
#pageSubtitle { font-size: 12px; color: #64748b; }
#brandTitle { font-size: 17px; font-weight: 700; color: #0f172a; }
#brandSubtitle { font-size: 12px; color: #64748b; }
)";

// Once the style sheet styles a combo box's drop-down and a spin box's
// buttons, Qt draws their arrows only from images, and without them the
// controls show none. The arrows are drawn here once per process into a
// folder that is removed at exit. Returns the rules that use them, or
// nothing when the folder cannot be written (the controls still work).
QString arrowRules() {
    static QTemporaryDir folder;
    // The lambda runs on the first call only, so later language changes reuse the same files and
    // text. The folder is declared first because the lambda writes into it.
    static const QString rules = [] {
        if (!folder.isValid()) return QString();
        const auto write = [](const QString& path, bool up) {
            // Drawn at twice the size shown, so it stays sharp on dense
            // screens.
            QImage image(20, 12, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0x47, 0x55, 0x69));
            // Points lie within the 20 by 12 image with one unit left free at the outer edges, so
            // smoothing does not cut the shape off. The up arrow has its base at y 11 and its tip
            // at y 1; the down arrow is the mirror image.
            const QPolygonF arrow = up ? QPolygonF({{1, 11}, {19, 11}, {10, 1}})
                                       : QPolygonF({{1, 1}, {19, 1}, {10, 11}});
            painter.drawPolygon(arrow);
            // Painting has to be finished before the image is saved.
            painter.end();
            return image.save(path, "PNG");
        };
        const QString down = folder.filePath(QStringLiteral("arrow-down.png"));
        const QString up = folder.filePath(QStringLiteral("arrow-up.png"));
        // One failed write gives up both arrows, so no rule ever points to a file that was not
        // written.
        if (!write(down, false) || !write(up, true)) return QString();
        // %1 appears twice and both are filled with the down arrow. Passing both paths in one
        // arg() call replaces them in a single pass, so a percent sign inside the first path is
        // not taken for a placeholder.
        return QStringLiteral(
                   "QComboBox::down-arrow { image: url(\"%1\"); width: 10px; height: 6px; }\n"
                   "QSpinBox::up-arrow { image: url(\"%2\"); width: 8px; height: 5px; }\n"
                   "QSpinBox::down-arrow { image: url(\"%1\"); width: 8px; height: 5px; }\n")
            .arg(down, up);
    }();
    return rules;
}

// Chinese characters at the buttons' 10 pixels lose strokes; in Chinese the
// buttons' text is 12 pixels high, the smallest size at which they stay
// legible.
const char kChineseButtonRule[] = "QPushButton { font-size: 12px; }\n";

QString styleSheetFor(const QString& languageCode) {
    QString sheet = QString::fromLatin1(kStyleSheet) + arrowRules();
    // Appended last on purpose: it has the same selector as the button rule in the main sheet, and
    // between equal selectors the later one wins, turning 10 pixels into 12 while the other
    // properties stay.
    if (languageCode == QLatin1String("zh_CN")) sheet += QString::fromLatin1(kChineseButtonRule);
    return sheet;
}

}  // namespace

// The client, the controller and the timer are children of the window, so Qt deletes them with it.
// They are created before the interface because connectSignals() needs both sides of each
// connection.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    apiClient = new ApiClient(this);
    apiClient->setObjectName(QStringLiteral("apiClient"));
    serviceController = new ServiceController(this);
    serviceController->setObjectName(QStringLiteral("serviceController"));
    refreshTimer = new QTimer(this);
    refreshTimer->setObjectName(QStringLiteral("refreshTimer"));

    buildUi();
    connectSignals();

    refreshTimer->setInterval(kRefreshIntervalMs);
    connect(refreshTimer, &QTimer::timeout, this, [this] { refresh(); });
    refreshTimer->start();

    // Ends in setLanguage(), which already calls refresh(), so the backend may be started from
    // inside the constructor. The signals therefore have to be connected before this point, or an
    // early start or error would go unheard.
    loadSettings();
    // Runs once the event loop is going. If the start made by loadSettings() is still pending,
    // refresh() returns without a second one.
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void MainWindow::buildUi() {
    QFont font = QApplication::font();
    // A font whose size is set in pixels reports -1 here and is raised to 12 points as well.
    if (font.pointSize() < 12) {
        font.setPointSize(12);
        QApplication::setFont(font);
    }
    setWindowTitle(translate(QStringLiteral("Veltrium Wallet")));
    resize(kWindowWidth, kWindowHeight);

    auto* central = new QWidget(this);
    auto* centralLayout = new QHBoxLayout(central);
    centralLayout->setContentsMargins(12, 12, 12, 12);
    centralLayout->setSpacing(12);
    setStyleSheet(styleSheetFor(languageCode));

    auto* sidebar = new QWidget(central);
    auto* sidebarLayout = new QVBoxLayout(sidebar);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    sidebarLayout->setSpacing(10);
    brandTitle = new QLabel(sidebar);
    brandTitle->setObjectName(QStringLiteral("brandTitle"));
    brandSubtitle = new QLabel(sidebar);
    brandSubtitle->setObjectName(QStringLiteral("brandSubtitle"));
    brandSubtitle->setWordWrap(true);
    navList = new QListWidget(sidebar);
    navList->setObjectName(QStringLiteral("navList"));
    navList->setSpacing(4);
    navList->setFixedWidth(184);
    sidebarLayout->addWidget(brandTitle);
    sidebarLayout->addWidget(brandSubtitle);
    sidebarLayout->addWidget(navList, 1);

    auto* content = new QWidget(central);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(12);
    auto* header = new QWidget(content);
    header->setObjectName(QStringLiteral("pageHeader"));
    // A plain QWidget paints no style-sheet background without this.
    header->setAttribute(Qt::WA_StyledBackground);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(16, 14, 16, 14);
    headerLayout->setSpacing(3);
    pageTitle = new QLabel(header);
    pageTitle->setObjectName(QStringLiteral("pageTitle"));
    pageSubtitle = new QLabel(header);
    pageSubtitle->setObjectName(QStringLiteral("pageSubtitle"));
    pageSubtitle->setWordWrap(true);
    headerLayout->addWidget(pageTitle);
    headerLayout->addWidget(pageSubtitle);
    pageStack = new QStackedWidget(content);
    pageStack->setObjectName(QStringLiteral("pageStack"));
    contentLayout->addWidget(header);
    contentLayout->addWidget(pageStack, 1);

    // The window is only the first parent; adding a page to the stack below passes ownership to
    // the stack.
    welcomePage = new WelcomePage(this);
    overviewPage = new OverviewPage(this);
    receivePage = new ReceivePage(this);
    sendPage = new SendPage(this);
    transactionsPage = new TransactionsPage(this);
    multisigPage = new MultisigPage(this);
    settingsPage = new SettingsPage(this);
    // Position in this list becomes the stack index and must follow kNavigation: the third page,
    // Receive, is index 2 in both.
    for (QWidget* page : {static_cast<QWidget*>(welcomePage), static_cast<QWidget*>(overviewPage),
                          static_cast<QWidget*>(receivePage), static_cast<QWidget*>(sendPage),
                          static_cast<QWidget*>(transactionsPage),
                          static_cast<QWidget*>(multisigPage), static_cast<QWidget*>(settingsPage)}) {
        pageStack->addWidget(page);
    }

    centralLayout->addWidget(sidebar, 0);
    centralLayout->addWidget(content, 1);
    setCentralWidget(central);

    // The list reports row -1 when it has no current item, which is no page to show. Selections
    // made by code are wrapped in signal blockers, so this handler serves clicks and keys in the
    // list.
    connect(navList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) setCurrentPage(row);
    });
    addPageShortcuts();

    // Fills the still empty list, titles and labels, so it needs the widgets and pages created
    // above.
    retranslateUi();
    setCurrentPage(kWelcomeRow);
    showStatus(translate(QStringLiteral("Native Qt wallet ready.")), 0);
}

// Ctrl+1 to Ctrl+7 open the pages from anywhere in the window, so a keyboard
// user need not tab back to the navigation list. They obey the same gating as
// clicks: a row that cannot be selected cannot be reached this way either.
void MainWindow::addPageShortcuts() {
    for (int row = 0; row <= kLastRow; ++row) {
        auto* action = new QAction(this);
        action->setObjectName(QStringLiteral("pageShortcut%1").arg(row + 1));
        // The digit keys have consecutive codes, so row 0 gives Ctrl+1 and row 6 gives Ctrl+7.
        // This holds for nine rows at most; after Key_9 the codes are no longer digits. On macOS
        // Qt maps this modifier to the Command key.
        action->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + row)));
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, row] {
            // Looked up when the shortcut fires, not captured when it is set: retranslateUi()
            // clears the list and creates new items, so a stored pointer would dangle after a
            // language change.
            const QListWidgetItem* item = navList->item(row);
            if (item != nullptr && (item->flags() & Qt::ItemIsEnabled)) setCurrentPage(row);
        });
        // A shortcut works only once its action belongs to a widget; having the window as parent
        // is not enough.
        addAction(action);
    }
}

// Must run exactly once, after buildUi(). A second call would connect the lambdas again, and each
// event would then be handled twice.
void MainWindow::connectSignals() {
    connect(apiClient, &ApiClient::overviewReady, this,
            [this](const Overview& overview) { showOverview(overview); });
    connect(apiClient, &ApiClient::transactionReady, transactionsPage,
            &TransactionsPage::setTransactionDetail);
    connect(apiClient, &ApiClient::receiveQrReady, receivePage, &ReceivePage::setQrImage);
    connect(apiClient, &ApiClient::multisigPreviewReady, multisigPage,
            &MultisigPage::setPreviewResult);

    // Create and restore land in the wallet at once; the second refresh 350 ms
    // later picks up what the first may have missed while the service was
    // still writing (the API client skips it while the first is outstanding).
    const auto openedWallet = [this](const char* message) {
        showStatus(translate(QString::fromLatin1(message)), kShortMessageMs);
        enterWallet();
        QTimer::singleShot(350, this, [this] { refresh(); });
    };
    // The helper is a local of this function, so it is copied into the slot, which runs long after
    // this function has returned. Its argument is a string literal, which lives as long as the
    // program and doubles as the translation key.
    connect(apiClient, &ApiClient::walletCreated, this,
            [openedWallet] { openedWallet("Wallet created."); });
    connect(apiClient, &ApiClient::walletRestored, this,
            [openedWallet] { openedWallet("Wallet restored."); });

    // For changes inside a wallet that is already open: the current page stays, and the new
    // overview brings the changed data to the pages.
    const auto changedWallet = [this](const char* message) {
        showStatus(translate(QString::fromLatin1(message)), kShortMessageMs);
        refresh();
    };
    connect(apiClient, &ApiClient::walletEncrypted, this,
            [changedWallet] { changedWallet("Wallet encrypted."); });
    connect(apiClient, &ApiClient::walletPassphraseChanged, this,
            [changedWallet] { changedWallet("Wallet passphrase changed."); });
    connect(apiClient, &ApiClient::addressCreated, this,
            [changedWallet] { changedWallet("New receive address created."); });
    connect(apiClient, &ApiClient::privateKeyImported, this,
            [changedWallet] { changedWallet("Private key imported."); });
    // The id is inserted after translation, so the lookup uses the fixed text with its
    // placeholder.
    connect(apiClient, &ApiClient::transactionSubmitted, this, [this](const QString& txid) {
        showStatus(translate(QStringLiteral("Transaction submitted: %1")).arg(txid), kLongMessageMs);
        refresh();
    });
    connect(apiClient, &ApiClient::requestFailed, this,
            [this](const QString& operation, const QString& message) {
                handleRequestFailed(operation, message);
            });

    connect(welcomePage, &WelcomePage::createWalletRequested, apiClient, &ApiClient::createWallet);
    connect(welcomePage, &WelcomePage::restoreWalletRequested, apiClient,
            &ApiClient::restoreWallet);
    connect(receivePage, &ReceivePage::createAddressRequested, apiClient,
            &ApiClient::createAddress);
    // Goes through a lambda because the page names only the address, while the client also needs
    // the image size.
    connect(receivePage, &ReceivePage::qrRequested, apiClient,
            [this](const QString& address) { apiClient->fetchReceiveQr(address, kQrSize); });
    connect(sendPage, &SendPage::sendRequested, apiClient, &ApiClient::sendTransaction);
    connect(transactionsPage, &TransactionsPage::transactionSelected, apiClient,
            &ApiClient::fetchTransaction);
    connect(multisigPage, &MultisigPage::previewRequested, apiClient, &ApiClient::previewMultisig);
    connect(settingsPage, &SettingsPage::encryptWalletRequested, apiClient,
            &ApiClient::encryptWallet);
    connect(settingsPage, &SettingsPage::changePassphraseRequested, apiClient,
            &ApiClient::changePassphrase);
    connect(settingsPage, &SettingsPage::importPrivateKeyRequested, apiClient,
            &ApiClient::importPrivateKey);
    connect(settingsPage, &SettingsPage::appLanguageChanged, this,
            [this](const QString& code) { setLanguage(code, true); });

    connect(serviceController, &ServiceController::serviceStarted, this, [this] {
        // Cleared first so that the refresh below goes on to request the overview.
        backendStartPending = false;
        showStatus(translate(QStringLiteral("Local vltwallet service started.")), kShortMessageMs);
        refresh();
    });
    // No refresh here: the timer's next tick starts the backend again, so a
    // backend that keeps exiting is retried at most every 15 seconds.
    connect(serviceController, &ServiceController::serviceStopped, this, [this] {
        // If the backend stops while a start is pending, a flag left set would make each later
        // refresh() return early, and the backend would not be started again.
        backendStartPending = false;
        showStatus(translate(QStringLiteral("Local vltwallet service stopped.")), kShortMessageMs);
    });
    connect(serviceController, &ServiceController::serviceError, this,
            [this](const QString& message) { handleServiceError(message); });
    // serviceLog is deliberately not connected: the backend's output is
    // shown nowhere in the window.

    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // Covers a quit that does not pass through closeEvent(). After a normal close, stop() is
        // called a second time here. The flag is set first so that errors raised by the stop stay
        // silent and no refresh starts the backend again.
        closing = true;
        serviceController->stop();
    });
}

// --- Navigation and language -------------------------------------------

QString MainWindow::pageTitleFor(int index) {
    // An index outside the table, such as -1 or 7, falls back to the product name; the subtitle is
    // then empty.
    if (index < 0 || index > kLastRow) return translate(QStringLiteral("Veltrium Wallet"));
    return translate(QString::fromLatin1(kNavigation[static_cast<size_t>(index)].label));
}

QString MainWindow::pageSubtitleFor(int index) {
    if (index < 0 || index > kLastRow) return QString();
    return translate(QString::fromLatin1(kNavigation[static_cast<size_t>(index)].subtitle));
}

// Keeps list selection, page stack and header in step; code that changes the page should go
// through here. It does not check whether a wallet exists, so callers must do that, as the
// shortcuts do through the item flags.
void MainWindow::setCurrentPage(int index) {
    // With no pages the upper bound below would be -1, and std::clamp requires that it is not less
    // than the lower one.
    if (pageStack->count() == 0) return;
    // With seven pages, -1 becomes 0 and 9 becomes 6.
    index = std::clamp(index, 0, pageStack->count() - 1);
    if (navList->currentRow() != index) {
        // Without the blocker the selection change would call this method again through
        // currentRowChanged.
        const QSignalBlocker blocker(navList);
        navList->setCurrentRow(index);
    }
    if (pageStack->currentIndex() != index) pageStack->setCurrentIndex(index);
    // Set even when the index is unchanged, because retranslateUi() relies on this call to put the
    // header into the new language.
    pageTitle->setText(pageTitleFor(index));
    pageSubtitle->setText(pageSubtitleFor(index));
}

void MainWindow::updateNavigationEnabled() {
    // Without a wallet the rows can be neither selected nor triggered by shortcut, since the
    // shortcuts test the same enabled flag. The Welcome row is never touched, so one row stays
    // available.
    const Qt::ItemFlags flags =
        walletExists ? Qt::ItemFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled) : Qt::NoItemFlags;
    for (int row = kWelcomeRow + 1; row < navList->count(); ++row) navList->item(row)->setFlags(flags);
}

// Runs for each overview, including those the timer asks for, so it must not move a user who is
// already on a wallet page. With a wallet, row 3 stays 3, while row 0 or no selection leads to
// Overview, row 1. Without one, the target is Welcome from any row.
void MainWindow::applyWalletState(bool exists) {
    walletExists = exists;
    updateNavigationEnabled();
    int target = kWelcomeRow;
    if (exists) {
        const int row = navList->currentRow();
        target = (row <= kWelcomeRow || pageStack->currentWidget() == nullptr) ? kOverviewRow : row;
    }
    setCurrentPage(target);
}

// The choice made on the settings page is persisted; the call from loadSettings() is not, as it
// only applies what was just read. The normalized code is what gets used and saved, not the one
// passed in.
void MainWindow::setLanguage(const QString& code, bool persist) {
    languageCode = normalizeLanguageCode(code);
    // Has to come before retranslateUi(), whose translate() calls name no language themselves.
    setCurrentLanguage(languageCode);
    settingsPage->showLanguage(languageCode);
    retranslateUi();
    if (persist) saveSettings();
    refresh();
}

void MainWindow::retranslateUi() {
    // Setting a style sheet makes Qt restyle the whole window, so it is done only when the text
    // differs, as when switching to or from Chinese.
    if (const QString sheet = styleSheetFor(languageCode); styleSheet() != sheet) setStyleSheet(sheet);
    const QString product = translate(QStringLiteral("Veltrium Wallet"));
    setWindowTitle(product);
    brandTitle->setText(product);
    brandSubtitle->setText(translate(QStringLiteral(
        "Native desktop wallet for balances, transfers, receive addresses, and multisig.")));
    // The list has no visible caption; screen readers announce this instead.
    navList->setAccessibleName(translate(QStringLiteral("Navigation")));

    // Remembered because clearing the list loses the selection. On the first call the list is
    // empty and reports -1, which becomes Welcome.
    const int current = navList->currentRow();
    const int row = current < 0 ? kWelcomeRow : std::min(current, kLastRow);
    {
        // Clearing and reselecting would otherwise emit row changes and switch pages in the middle
        // of the rebuild.
        const QSignalBlocker blocker(navList);
        navList->clear();
        for (const NavigationRow& entry : kNavigation) {
            navList->addItem(translate(QString::fromLatin1(entry.label)));
        }
        // New items start out enabled, so the gating has to be applied again after each rebuild,
        // before a row is selected.
        updateNavigationEnabled();
        navList->setCurrentRow(row);
    }

    welcomePage->retranslate();
    overviewPage->retranslate();
    receivePage->retranslate();
    sendPage->retranslate();
    transactionsPage->retranslate();
    multisigPage->retranslate();
    settingsPage->retranslate();

    // The blocker kept the list silent, so the stack and the header are brought into line here.
    setCurrentPage(row);
}

// --- Settings ----------------------------------------------------------

void MainWindow::loadSettings() {
    WindowSettings settings = readWindowSettings();
    const bool changed = repairWindowSettings(settings);

    // Address, program and arguments must be in place before setLanguage() below, because its
    // refresh() may start the backend or send a request at once.
    apiClient->setBaseUrl(QUrl(settings.serviceUrl));
    serviceController->setProgram(settings.backendProgram);
    serviceController->setArguments(settings.backendArguments);

    setLanguage(settings.language, false);

    // A geometry that does not restore is simply ignored. The size is reset
    // either way, so the window always opens at 1024 by 648 while a saved
    // position survives.
    restoreGeometry(settings.windowGeometry);
    resize(kWindowWidth, kWindowHeight);

    // Saved last because saveSettings() reads the values back from the client, the controller and
    // languageCode. Before those hold the repaired settings, it would write their earlier values
    // over the stored ones.
    if (changed) saveSettings();
}

void MainWindow::saveSettings() {
    // Collects the live values from the objects that use them; no separate copy of the settings is
    // kept. If the window has no valid geometry, an empty array is written.
    writeWindowSettings(WindowSettings{
        .language = languageCode,
        .serviceUrl = apiClient->baseUrl().toString(),
        .backendProgram = serviceController->program(),
        .backendArguments = serviceController->arguments(),
        .windowGeometry = geometry().isValid() ? saveGeometry() : QByteArray(),
    });
}

// --- Window events -----------------------------------------------------

void MainWindow::showEvent(QShowEvent* event) {
    // Show events can come again, for example after the window was hidden or minimized. The flag
    // limits the sizing below to the first, so a size the user chose later is kept.
    QMainWindow::showEvent(event);
    if (shownOnce) return;
    shownOnce = true;
    // Fixed at first so the platform maps the window at exactly this size;
    // the limits are lifted once it is on screen.
    setFixedSize(kWindowWidth, kWindowHeight);
    // The fixed size set both the minimum and the maximum to 1024 by 648, so both have to be
    // replaced before the user can resize. Afterwards 880 by 620 is the smallest size, and
    // QWIDGETSIZE_MAX is Qt's value for no upper limit.
    QTimer::singleShot(120, this, [this] {
        setMinimumSize(880, 620);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(kWindowWidth, kWindowHeight);
        refresh();
    });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Set before stop(), so that handleServiceError() ignores errors the stop causes and
    // startBackendIfNeeded() refuses any late refresh. Nothing in this class sets it back to
    // false.
    closing = true;
    saveSettings();
    serviceController->stop();
    QMainWindow::closeEvent(event);
}

// --- Backend supervision and request flows -----------------------------

void MainWindow::refresh() {
    // A start is under way. Until the process runs there is nothing to ask, and serviceStarted or
    // serviceError will clear the flag. If it already runs, the flag is out of date and the
    // refresh goes on.
    if (backendStartPending) {
        if (!serviceController->isRunning()) return;
        backendStartPending = false;
    }
    startBackendIfNeeded();
    // The flag was clear before the call above, so it is set now only if that call launched the
    // backend. The overview is then requested by the refresh that follows serviceStarted.
    if (backendStartPending) {
        showStatus(translate(QStringLiteral("Starting local vltwallet service...")), kShortMessageMs);
        return;
    }
    if (isLocalServiceUrl(apiClient->baseUrl()) && !serviceController->isRunning()) {
        showStatus(translate(QStringLiteral("Waiting for local vltwallet service...")),
                   kShortMessageMs);
        return;
    }
    // Reached with a remote service, or with a local one whose process is running. The result
    // comes back later through overviewReady or requestFailed.
    apiClient->refreshOverview();
}

void MainWindow::startBackendIfNeeded() {
    // Once closing, the close or quit has stopped the backend for good; a
    // late refresh (a pending single shot, a timer tick before the window is
    // destroyed) must not start one that nothing would stop again.
    if (closing) return;
    // A remote service is not ours to start, and a backend that is running or starting must not
    // get a twin.
    if (!isLocalServiceUrl(apiClient->baseUrl()) || serviceController->isRunning() ||
        backendStartPending) {
        return;
    }
    // The program is looked for as stored, so a bare file name is looked for
    // in the current directory.
    if (!QFileInfo::exists(serviceController->program())) {
        showStatus(backendNotFoundMessage(), kBackendMissingMs);
        return;
    }
    // Set before start(), so that if the controller signals success or failure during the call,
    // the handler's reset comes last. Set afterwards, the flag could stay on with nothing left to
    // clear it.
    backendStartPending = true;
    serviceController->start();
}

QString MainWindow::backendNotFoundMessage() const {
    return translate(QStringLiteral(
                         "Local vltwallet backend was not found at %1. Open Settings and update "
                         "the backend path, or reopen the bundled wallet folder."))
        .arg(QDir::toNativeSeparators(serviceController->program()));
}

// Opens the wallet pages without waiting for an overview to confirm the wallet. Besides create and
// restore, a create request refused because a wallet exists also ends here. The rows are enabled
// before Overview is selected, and the next overview corrects walletExists if needed.
void MainWindow::enterWallet() {
    walletExists = true;
    updateNavigationEnabled();
    setCurrentPage(kOverviewRow);
    refresh();
}

// Takes each overview as the full current state. Navigation is settled first, so a reply saying
// that no wallet exists sends the user back to Welcome and locks the other rows; then the pages
// receive their data.
void MainWindow::showOverview(const Overview& overview) {
    walletExists = overview.wallet.exists;
    welcomePage->setWalletState(overview.wallet.exists, overview.wallet.path);
    applyWalletState(overview.wallet.exists);
    overviewPage->setOverview(overview);
    receivePage->setOverview(overview);
    sendPage->setOverview(overview);
    transactionsPage->setOverview(overview);
    multisigPage->setOverview(overview);
    settingsPage->setOverview(overview);
    showStatus(translate(QStringLiteral("Wallet synced from %1")).arg(overview.rpc_url),
               kShortMessageMs);
}

void MainWindow::handleServiceError(const QString& message) {
    // Cleared even while closing and before anything is reported: the failed start is over, and
    // refresh() would otherwise keep waiting for it.
    backendStartPending = false;
    // Errors caused by the shutdown itself are not worth a word.
    if (closing) return;
    // Reported under the service name, not as an overview failure, so it skips the branch that
    // would start the backend again right away. Another try is left to a later refresh.
    handleRequestFailed(
        kServiceOperation,
        translate(QStringLiteral("Local vltwallet service failed to start from %1: %2"))
            .arg(QDir::toNativeSeparators(serviceController->program()), message));
}

// The cases are tried in order and most of them return: a failed overview that leads to a backend
// start, a wallet that already exists, background operations shown in the status bar, and last the
// warning box.
void MainWindow::handleRequestFailed(const QString& operation, const QString& message) {
    const QString title = operationTitle(operation);
    const QString text = friendlyErrorMessage(message);

    // A failed overview may mean the backend is down: start it rather than
    // report the failure.
    if (operation == kOverviewOperation && !closing && !backendStartPending) {
        startBackendIfNeeded();
        // The backend was down and is now starting; serviceStarted will trigger the refresh that
        // replaces the failed one.
        if (backendStartPending) {
            showStatus(translate(QStringLiteral("Starting local vltwallet service...")),
                       kShortMessageMs);
            return;
        }
        // Still neither running nor pending after the attempt, so the program file is the likely
        // obstacle. A remote service, or a local one that is running but failed to answer, passes
        // both tests and is reported as an ordinary failure below.
        if (isLocalServiceUrl(apiClient->baseUrl()) && !serviceController->isRunning()) {
            showStatus(backendNotFoundMessage(), kBackendMissingMs);
            return;
        }
    }

    // The user asked for a new wallet and one is there: open it instead.
    if (operation == kCreateWalletOperation &&
        message.contains(QLatin1String("wallet already exists"), Qt::CaseInsensitive)) {
        showStatus(translate(QStringLiteral(
                       "A local wallet already exists. Opened the current wallet instead.")),
                   kLongMessageMs);
        enterWallet();
        return;
    }

    const QString failure = translate(QStringLiteral("%1 failed: %2")).arg(title, text);
    // These two run in the background and never interrupt the user.
    if (operation == kOverviewOperation || operation == kReceiveQrOperation) {
        showStatus(failure, kLongMessageMs);
        return;
    }
    // While a box for the same operation is still open, a repeated failure
    // (typically the timer retrying a backend that cannot start) goes to the
    // status bar only instead of stacking another box.
    const bool opened = warningBoxes.open(operation, translate(QStringLiteral("Veltrium Wallet")),
                                          failure,
                                          [this, failure] { showStatus(failure, kLongMessageMs); });
    if (!opened) showStatus(failure, kLongMessageMs);
}

// Turns known error phrases into translated sentences; the first match wins, so the phrase that
// carries a path is tried before the shorter one it contains.
QString MainWindow::friendlyErrorMessage(const QString& message) {
    const QString text = message.trimmed();
    const QString lower = text.toLower();

    const QString existsAt = QStringLiteral("wallet already exists at ");
    // Searched in the original text, case-insensitively, so the path after
    // the phrase keeps its letter case.
    if (const qsizetype at = text.indexOf(existsAt, 0, Qt::CaseInsensitive); at >= 0) {
        // In "Error: wallet already exists at /tmp/w.json" the phrase starts at 7 and is 25
        // characters long, so the path is read from position 32.
        const QString path = text.mid(at + existsAt.size()).trimmed();
        if (path.isEmpty()) return translate(QStringLiteral("A local wallet already exists."));
        return translate(QStringLiteral("A local wallet already exists at %1"))
            .arg(QDir::toNativeSeparators(path));
    }
    // Also catches a message that ends right after "at": trimming removed the space with which the
    // longer phrase ends.
    if (lower.contains(QLatin1String("wallet already exists"))) {
        return translate(QStringLiteral("A local wallet already exists."));
    }
    if (lower.contains(QLatin1String("connection refused"))) {
        return translate(QStringLiteral("Unable to connect to the local wallet service."));
    }
    if (lower.contains(QLatin1String("host not found"))) {
        return translate(QStringLiteral("Unable to resolve the wallet node address."));
    }
    if (lower.contains(QLatin1String("timed out")) || lower.contains(QLatin1String("timeout"))) {
        return translate(QStringLiteral("The network request timed out."));
    }
    // Unknown messages are passed on in their own wording, only trimmed, so no detail is lost.
    return text;
}

QString MainWindow::operationTitle(const QString& operation) {
    // Holds the English keys, not translated titles. The table is built once, so translations
    // stored in it would keep the language of the first call.
    static const std::array<std::pair<const char*, const char*>, 12> kTitles{{
        {"overview", "Wallet Sync"},
        {"transaction", "Transaction Detail"},
        {"receive-qr", "Receive QR"},
        {"create-wallet", "Create Wallet"},
        {"encrypt-wallet", "Encrypt Wallet"},
        {"change-passphrase", "Change Passphrase"},
        {"restore-wallet", "Restore Wallet"},
        {"create-address", "Create Address"},
        {"import-private-key", "Import Key"},
        {"send", "Send Transaction"},
        {"multisig-preview", "Preview Multisig Address"},
        {"service", "Local vltwallet Service"},
    }};
    for (const auto& [name, title] : kTitles) {
        if (operation == QLatin1String(name)) return translate(QString::fromLatin1(title));
    }
    // An operation missing from the table is shown under its raw name, so the failure message
    // still says what failed.
    return operation;
}

// A new message replaces the current one at once, whatever time that had left. A time-out of 0, as
// used for the first message in buildUi(), keeps the text until another replaces it.
void MainWindow::showStatus(const QString& text, int timeoutMs) {
    statusBar()->showMessage(text, timeoutMs);
}

}  // namespace vltqt
