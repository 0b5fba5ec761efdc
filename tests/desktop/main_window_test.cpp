// The main window without a real backend: settings and their repair rules,
// navigation and its gating, the language switch, the error texts and
// operation titles, and how failures reach the user (status bar, warning
// box, at most one box per operation). The backend program is a path that
// does not exist, or a file that cannot run, so nothing here leaves the
// machine; API results are simulated by emitting the API client's signals.
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

#include "app/window_settings.h"
#include "i18n/language.h"
#include "main_window_support.h"
#include "pages/settings_page.h"

using vltqt::MainWindow;
using vltqt::MainWindowTestAccess;
using namespace mwtest;

namespace {

// The default service URL is spelled out here rather than taken from the window's code, so the
// repair tests fail if the built-in default changes. It is a loopback address, so a store that
// holds it needs no URL repair.
constexpr char kDefaultUrl[] = "http://127.0.0.1:19709";

// The page stack is found by its object name, so the window must keep the name pageStack. The
// index counts like the rows of the navigation list: page 3 belongs to row 3, and the tests
// compare both with the same number.
int currentPage(MainWindow& window) {
    return window.findChild<QStackedWidget*>(QStringLiteral("pageStack"))->currentIndex();
}
QString headerTitle(MainWindow& window) {
    return window.findChild<QLabel*>(QStringLiteral("pageTitle"))->text();
}
// Both flags are asked for, because an item that is enabled but not selectable, or the reverse,
// could still not be chosen by the user.
bool rowSelectable(MainWindow& window, int row) {
    const Qt::ItemFlags flags = navListOf(window).item(row)->flags();
    return flags.testFlag(Qt::ItemIsEnabled) && flags.testFlag(Qt::ItemIsSelectable);
}

// A wallet of real proportions: 66-digit public keys, two-word labels,
// 64-digit transaction ids and a long path.
vltqt::Overview fullWallet() {
    // Starts from the smallest overview with a wallet and replaces or adds only what takes up room
    // on the pages. The network name and the node URL stay as the helper set them.
    vltqt::Overview overview = overviewWithWallet(true);
    overview.wallet.path = QStringLiteral("/home/someone/.vltwallet/wallets/simnet/wallet.json");
    const QString address = QStringLiteral("SiqEgq1GN1XsFFUJtcD8VDAtFJeKZ5TSAc");
    // The five keys share one address, since only the lengths of the texts matter here. The public
    // key is "02" plus 64 letters, which gives the 66 digits.
    for (const char* label : {"default", "Savings", "Cold storage", "Exchange deposit", "Mining payout"}) {
        overview.wallet.keys.append({QString::fromLatin1(label), address,
                                     QStringLiteral("02") + QString(64, QLatin1Char('a')), {}});
    }
    // Twenty rows in both lists, with i added to 100, so that the numbers run from 100 to 119 and
    // the tables have real content when the layout is measured.
    for (int i = 0; i < 20; ++i) {
        overview.balance.utxos.append({address, QString(64, QLatin1Char('b')), 0, 1607462662, 100 + i,
                                       true, true, false});
        overview.history.append({QString(64, QLatin1Char('c')), 100 + i, false, false, 0, 1250010000,
                                 -1250010000, {address, address}});
    }
    // These figures are chosen for their width and do not add up: twenty outputs of 1607462662
    // make 32149253240, not 179130788144. Do not use this wallet to test sums.
    overview.balance.total = overview.balance.spendable = 179130788144;
    overview.node.online = true;
    return overview;
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table first, and the
// slot of the same name then runs once per row and reads its values with QFETCH. The tests share
// the settings store, the scratch folder and the process-wide language, and init() resets the
// store and the language before each run. Most tests build a window, emit a signal of its API
// client or service controller, and then look at the page, the status bar and the open boxes.
class MainWindowTest : public QObject {
    Q_OBJECT

    SettingsSandbox sandbox;
    // One folder serves the whole run and is removed with the test object. What a test leaves in
    // it is seen by later tests, so file names in it must not clash.
    QTemporaryDir scratch;

    // No test creates the folder "missing", so this path cannot exist and a start of the backend
    // from it must fail.
    QString missingProgram() const { return scratch.filePath(QStringLiteral("missing/backend")); }
    // The wallet folder lies inside the scratch folder, so even a backend that did start would be
    // pointed away from the user's wallets.
    QStringList goodArguments() const {
        return harmlessArguments(scratch.filePath(QStringLiteral("wallets")));
    }
    // A store that needs no repair and whose backend program does not exist.
    void writeCleanStore(const QString& language = QStringLiteral("en")) {
        // writeStore() clears the store first, so a geometry saved by an earlier window is gone as
        // well.
        writeStore(language, QString::fromLatin1(kDefaultUrl), missingProgram(), goodArguments());
    }

private slots:
    // Qt Test calls this once before the first test. If a check in it fails, no test runs, which
    // is why the preconditions of the whole run are checked there.
    void initTestCase();
    // Qt Test calls this before each test function and again before each data row, so one row
    // cannot pass its store or language on to the next.
    void init();

    void isLocalServiceUrl_data();
    void isLocalServiceUrl();
    void repairSettings_data();
    void repairSettings();
    void storeRewrittenOnlyWhenRepaired_data();
    void storeRewrittenOnlyWhenRepaired();

    void navigationLockedWithoutWallet();
    void overviewLeadsToPage_data();
    void overviewLeadsToPage();
    void openingFlowsEnterWallet_data();
    void openingFlowsEnterWallet();
    void languageSwitchKeepsPage();
    void sizeLimitsLiftedAfterFirstShow();
    void pagesFitSmallestWindow_data();
    void pagesFitSmallestWindow();

    void friendlyErrorMessage_data();
    void friendlyErrorMessage();
    void friendlyErrorMessageInChinese();
    void operationTitle_data();
    void operationTitle();

    void failureRouting_data();
    void failureRouting();
    void warningBoxesBoundedPerOperation();
    void failingBackendStartKeepsOneBox();
    void serviceErrorWhileClosingShowsNothing();
};

// The two temporary folders are created as members, where a failure cannot be reported. It is
// checked here, before a window can touch the settings store.
void MainWindowTest::initTestCase() {
    QVERIFY(sandbox.isValid());
    QVERIFY(scratch.isValid());
    // Repaired settings fall back to the default program with mainnet
    // arguments; it must not exist here, or a window would start a backend
    // talking to the public node.
    QVERIFY2(!QFileInfo::exists(vltqt::defaultBackendProgram()),
             qPrintable(vltqt::defaultBackendProgram()));
}

// Windows and the language test change both the store and the current language. Without this
// reset, a test that ends in Chinese would make the English texts of the next one fail. Tests that
// call the error-text and title helpers without a window depend on the language set here.
void MainWindowTest::init() {
    writeCleanStore();
    vltqt::setCurrentLanguage(QStringLiteral("en"));
}

// --- Settings ---------------------------------------------------------------

void MainWindowTest::isLocalServiceUrl_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("local");
    QTest::newRow("IPv4 loopback") << "http://127.0.0.1:19709" << true;
    QTest::newRow("localhost, other port") << "http://localhost:8080" << true;
    QTest::newRow("localhost in capitals") << "http://LOCALHOST:19709" << true;
    QTest::newRow("IPv6 loopback") << "http://[::1]:19709" << true;
    QTest::newRow("scheme not looked at") << "ftp://127.0.0.1" << true;
    // %6C is the letter l, so the host reads localhost once it is decoded. The comparison has to
    // use the decoded host, not the text as typed.
    QTest::newRow("percent-encoded localhost") << "http://%6Cocalhost:19709" << true;
    QTest::newRow("LAN address") << "http://192.168.1.20:19709" << false;
    QTest::newRow("other loopback address") << "http://127.0.0.2:19709" << false;
    // A comparison by prefix would accept this host, because it begins with 127.0.0.1. The host
    // must match as a whole.
    QTest::newRow("look-alike host") << "http://127.0.0.1.example.com:19709" << false;
    // The part before the @ is the user name, and the host is example.com. A search for
    // "localhost" in the URL text would get this wrong.
    QTest::newRow("localhost as user name") << "http://localhost@example.com/" << false;
    // An empty URL has no host and so is not local, which is what makes the repair replace an
    // empty setting.
    QTest::newRow("empty") << "" << false;
}

void MainWindowTest::isLocalServiceUrl() {
    QFETCH(QString, url);
    QFETCH(bool, local);
    QCOMPARE(vltqt::isLocalServiceUrl(QUrl(url)), local);
}

void MainWindowTest::repairSettings_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("urlRepaired");
    QTest::addColumn<bool>("programRepaired");
    QTest::addColumn<bool>("argumentsRepaired");

    const QString url = QString::fromLatin1(kDefaultUrl);
    // A program with a file name of its own is the user's choice and is kept, although nothing
    // checks that it exists.
    const QString other = QStringLiteral("/opt/tools/my-backend");
    const QStringList args = goodArguments();
    // The one place where a program with the backend's own file name is left alone: the folder of
    // the running executable, here that of the test binary.
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                           vltqt::backendProgramFileName();

    QTest::newRow("nothing to repair") << url << other << args << false << false << false;
    QTest::newRow("LAN URL replaced") << "http://192.168.1.20:19709" << other << args << true
                                      << false << false;
    QTest::newRow("localhost on another port kept")
        << "http://localhost:8080" << other << args << false << false << false;
    QTest::newRow("empty URL replaced") << "" << other << args << true << false << false;
    // The same file name in another folder is taken for the backend of another installation and
    // replaced by the default program.
    QTest::newRow("backend elsewhere replaced")
        << url << "/opt/old-release/" + vltqt::backendProgramFileName() << args << false << true
        << false;
    // The file name is compared without regard to case, so the capitals do not turn it into a
    // program of the user's own.
    QTest::newRow("backend elsewhere in capitals replaced")
        << url << "/opt/old-release/" + vltqt::backendProgramFileName().toUpper() << args << false
        << true << false;
    QTest::newRow("backend beside the client kept") << url << beside << args << false << false
                                                    << false;
    // Three blanks count as no program at all, so the check has to trim the value before it tests
    // for empty.
    QTest::newRow("blank program replaced") << url << "   " << args << false << true << false;
    QTest::newRow("arguments without --walletdir replaced")
        << url << other << QStringList{"serve", "--network", "simnet"} << false << false << true;
    // The pair is added behind arguments that already hold a harmless --rpc. The row passes only
    // if the later arguments are looked at too, not just the first --rpc.
    QTest::newRow("old default node URL replaced")
        << url << other << (QStringList(args) << "--rpc" << "http://127.0.0.1:9509") << false
        << false << true;
    // Here the old URL is only part of an argument, with a prefix before it and a path behind it,
    // so a comparison of whole arguments would miss it.
    QTest::newRow("old default node URL inside an argument replaced")
        << url << other << (QStringList(args) << "--rpc=http://127.0.0.1:9509/rpc") << false
        << false << true;
    QTest::newRow("empty arguments replaced") << url << other << QStringList() << false << false
                                              << true;
    // The three repairs do not depend on each other: one call replaces the URL, the program and
    // the arguments together.
    QTest::newRow("everything replaced") << "http://10.0.0.5" << "" << QStringList() << true
                                         << true << true;
}

void MainWindowTest::repairSettings() {
    QFETCH(QString, url);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(bool, urlRepaired);
    QFETCH(bool, programRepaired);
    QFETCH(bool, argumentsRepaired);

    // Language and geometry get values that differ from an empty default, so that a repair which
    // reset the whole structure would be noticed below.
    vltqt::WindowSettings settings{.language = QStringLiteral("zh_TW"),
                                   .serviceUrl = url,
                                   .backendProgram = program,
                                   .backendArguments = arguments,
                                   .windowGeometry = QByteArray("geometry")};
    // The repair changes the structure in place. Its result says whether something changed, and
    // the window uses the same rules to decide whether to write the store back.
    const bool changed = vltqt::repairWindowSettings(settings);

    // One repair of the three is enough for true. For the LAN URL row that is true, false, false,
    // which gives true; for the kept rows all three are false.
    QCOMPARE(changed, urlRepaired || programRepaired || argumentsRepaired);
    QCOMPARE(settings.serviceUrl, urlRepaired ? QString::fromLatin1(kDefaultUrl) : url);
    QCOMPARE(settings.backendProgram, programRepaired ? vltqt::defaultBackendProgram() : program);
    QCOMPARE(settings.backendArguments,
             argumentsRepaired ? vltqt::defaultBackendArguments() : arguments);
    // Language and geometry are never repaired.
    QCOMPARE(settings.language, QStringLiteral("zh_TW"));
    QCOMPARE(settings.windowGeometry, QByteArray("geometry"));
}

void MainWindowTest::storeRewrittenOnlyWhenRepaired_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("rewritten");

    const QString url = QString::fromLatin1(kDefaultUrl);
    QTest::newRow("clean store untouched") << url << missingProgram() << goodArguments() << false;
    QTest::newRow("localhost on another port is no repair")
        << "http://localhost:8080" << missingProgram() << goodArguments() << false;
    QTest::newRow("LAN URL") << "http://192.168.1.20:19709" << missingProgram() << goodArguments()
                             << true;
    // The repair puts the default program in place of this path. That is harmless only because
    // initTestCase() has made sure that no file exists there.
    QTest::newRow("backend program elsewhere")
        << url << scratch.filePath("old/" + vltqt::backendProgramFileName()) << goodArguments()
        << true;
    QTest::newRow("arguments without --walletdir")
        << url << missingProgram() << QStringList{"serve"} << true;
}

// Starting the window repairs the store and writes it back, all five keys,
// only when something was repaired: a stored language of another Chinese
// territory and the missing geometry key show whether it was rewritten.
void MainWindowTest::storeRewrittenOnlyWhenRepaired() {
    QFETCH(QString, url);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(bool, rewritten);

    // Replaces the store written by init(), and must come before the window is built, since the
    // constructor is what reads it.
    writeStore(QStringLiteral("zh_TW"), url, program, arguments);
    // The expected values come from running the same repair on a copy of the stored settings. What
    // the repair should produce is checked in repairSettings(); this test is about the window
    // using the result and storing it.
    vltqt::WindowSettings expected{.language = QStringLiteral("zh_TW"),
                                   .serviceUrl = url,
                                   .backendProgram = program,
                                   .backendArguments = arguments};
    QCOMPARE(vltqt::repairWindowSettings(expected), rewritten);

    MainWindow window;
    // Applied as Simplified Chinese either way.
    QCOMPARE(window.windowTitle(), QStringLiteral("Veltrium 钱包"));
    // The repaired values must also reach the API client and the service controller. With the LAN
    // URL row, for example, the client has to point at the default URL and not at the stored one.
    QCOMPARE(apiClientOf(window).baseUrl(), QUrl(expected.serviceUrl));
    QCOMPARE(controllerOf(window).program(), expected.backendProgram);
    QCOMPARE(controllerOf(window).arguments(), expected.backendArguments);

    QSettings s = store();
    // writeStore() left this key out, so it can only be here if the window wrote its settings
    // back.
    QCOMPARE(s.contains(QStringLiteral("window/geometry")), rewritten);
    // A rewrite stores the language the window applied, so zh_TW becomes zh_CN. Without a repair
    // the user's zh_TW has to stay, although the window shows Simplified Chinese too.
    QCOMPARE(s.value(QStringLiteral("ui/language")).toString(),
             rewritten ? QStringLiteral("zh_CN") : QStringLiteral("zh_TW"));
    QCOMPARE(s.value(QStringLiteral("backend/url")).toString(), expected.serviceUrl);
    QCOMPARE(s.value(QStringLiteral("backend/program")).toString(), expected.backendProgram);
    QCOMPARE(s.value(QStringLiteral("backend/arguments")).toStringList(),
             expected.backendArguments);
}

// --- Navigation and language ---------------------------------------------

void MainWindowTest::navigationLockedWithoutWallet() {
    MainWindow window;
    window.show();
    // Key presses and shortcuts are meant for the active window, so the test waits for that before
    // it sends them.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QListWidget& nav = navListOf(window);

    QCOMPARE(currentPage(window), 0);
    QCOMPARE(headerTitle(window), QStringLiteral("Welcome"));
    QVERIFY(rowSelectable(window, 0));
    // Rows 1 to 6 are the pages that need a wallet; row 0 is Welcome. The comparison is stricter
    // than rowSelectable(): no flag at all may be left.
    for (int row = 1; row < 7; ++row) {
        QCOMPARE(nav.item(row)->flags(), Qt::ItemFlags(Qt::NoItemFlags));
    }

    // Neither the keyboard in the list, a click nor a page shortcut gets past
    // Welcome.
    nav.setFocus();
    QTest::keyClick(&nav, Qt::Key_Down);
    QTest::keyClick(&nav, Qt::Key_End);
    QCOMPARE(nav.currentRow(), 0);
    // An item view takes its mouse events on the viewport, and visualItemRect() gives viewport
    // coordinates, so the click has to go there and not to the list itself.
    QTest::mouseClick(nav.viewport(), Qt::LeftButton, {}, nav.visualItemRect(nav.item(3)).center());
    QCOMPARE(currentPage(window), 0);
    // The digit is one more than the row: Ctrl+4 stands for row 3, and Ctrl+6 further down leads
    // to page 5.
    QTest::keyClick(&window, Qt::Key_4, Qt::ControlModifier);
    QCOMPARE(currentPage(window), 0);

    // With a wallet the same keys move on.
    emit apiClientOf(window).overviewReady(overviewWithWallet(true));
    // The emit runs the window's handler before it returns, so the new page can be checked at once
    // without waiting. The first overview with a wallet also moves the user from Welcome to
    // Overview, page 1.
    QCOMPARE(currentPage(window), 1);
    nav.setFocus();
    QTest::keyClick(&nav, Qt::Key_Down);
    QCOMPARE(currentPage(window), 2);
    QCOMPARE(headerTitle(window), QStringLiteral("Receive"));
    QTest::keyClick(&window, Qt::Key_6, Qt::ControlModifier);
    QCOMPARE(currentPage(window), 5);
    QCOMPARE(nav.currentRow(), 5);
    QTest::mouseClick(nav.viewport(), Qt::LeftButton, {}, nav.visualItemRect(nav.item(3)).center());
    QCOMPARE(currentPage(window), 3);
    QCOMPARE(headerTitle(window), QStringLiteral("Send"));
}

void MainWindowTest::overviewLeadsToPage_data() {
    QTest::addColumn<bool>("walletBefore");
    QTest::addColumn<int>("pageBefore");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("pageAfter");

    // Each row gives the state before, the overview that arrives and the page expected after it. A
    // wallet moves the user only away from Welcome; a missing wallet leads to Welcome from
    // wherever the user is.
    QTest::newRow("first wallet leaves Welcome for Overview") << false << 0 << true << 1;
    QTest::newRow("user on Welcome is moved to Overview") << true << 0 << true << 1;
    QTest::newRow("user on Send stays") << true << 3 << true << 3;
    QTest::newRow("user on Settings stays") << true << 6 << true << 6;
    QTest::newRow("wallet gone: back to Welcome") << true << 4 << false << 0;
    QTest::newRow("still no wallet") << false << 0 << false << 0;
}

void MainWindowTest::overviewLeadsToPage() {
    QFETCH(bool, walletBefore);
    QFETCH(int, pageBefore);
    QFETCH(bool, exists);
    QFETCH(int, pageAfter);

    MainWindow window;
    vltqt::ApiClient& api = apiClientOf(window);
    // This overview unlocks the rows and moves to page 1. The next line then picks the starting
    // page, so the row "user on Welcome" really starts from 0 with a known wallet.
    if (walletBefore) emit api.overviewReady(overviewWithWallet(true));
    navListOf(window).setCurrentRow(pageBefore);  // as the user's click would
    QCOMPARE(currentPage(window), pageBefore);

    emit api.overviewReady(overviewWithWallet(exists));

    QCOMPARE(MainWindowTestAccess::walletExists(window), exists);
    QCOMPARE(currentPage(window), pageAfter);
    QCOMPARE(navListOf(window).currentRow(), pageAfter);
    QCOMPARE(headerTitle(window), navListOf(window).item(pageAfter)->text());
    // The lock works both ways: when the wallet is gone, rows 1 to 6 must be locked again and not
    // merely left.
    for (int row = 1; row < 7; ++row) QCOMPARE(rowSelectable(window, row), exists);
    StatusRecorder status(window);
    // The same overview is sent a second time, now that the page has settled. The sync message has
    // to appear for an unchanged state as well, with or without a wallet, and names the node URL
    // from the overview.
    emit api.overviewReady(overviewWithWallet(exists));
    QCOMPARE(status.current(), QStringLiteral("Wallet synced from http://127.0.0.1:9"));
}

void MainWindowTest::openingFlowsEnterWallet_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    QTest::newRow("created") << "created" << "Wallet created.";
    QTest::newRow("restored") << "restored" << "Wallet restored.";
    QTest::newRow("create finds a wallet")
        << "exists" << "A local wallet already exists. Opened the current wallet instead.";
}

void MainWindowTest::openingFlowsEnterWallet() {
    QFETCH(QString, how);
    QFETCH(QString, message);

    MainWindow window;
    StatusRecorder status(window);
    vltqt::ApiClient& api = apiClientOf(window);
    QCOMPARE(currentPage(window), 0);

    if (how == QLatin1String("created")) emit api.walletCreated();
    if (how == QLatin1String("restored")) emit api.walletRestored();
    // Creating a wallet where one exists is not treated as a failure: the window opens the
    // existing one. The mixed capitals in the message show that the phrase is matched without
    // regard to case.
    if (how == QLatin1String("exists")) {
        emit api.requestFailed(QStringLiteral("create-wallet"),
                               QStringLiteral("Wallet Already Exists at /home/u/.vltwallet/simnet"));
    }

    // The list of past messages is searched instead of the current text, because a refresh that
    // follows may already have replaced it.
    QVERIFY2(status.messages.contains(message), qPrintable(status.messages.join('\n')));
    // No overview has been emitted here, so the window must take the wallet as existing from the
    // outcome of the operation alone. Otherwise the pages would stay locked until a refresh
    // succeeds.
    QVERIFY(MainWindowTestAccess::walletExists(window));
    QCOMPARE(currentPage(window), 1);
    QCOMPARE(headerTitle(window), QStringLiteral("Overview"));
    for (int row = 1; row < 7; ++row) QVERIFY(rowSelectable(window, row));
    QTest::qWait(400);  // past the delayed second refresh
    // The wait has run the event loop with no backend to be found. Refreshes that fail in that
    // time must not open a box over the wallet just opened.
    QVERIFY(openBoxes(window).isEmpty());
}

void MainWindowTest::languageSwitchKeepsPage() {
    MainWindow window;
    emit apiClientOf(window).overviewReady(overviewWithWallet(true));
    navListOf(window).setCurrentRow(4);
    auto* settings = window.findChild<vltqt::SettingsPage*>();
    QVERIFY(settings != nullptr);

    // Emits the settings page's own signal, as a choice in its language box would, so the test
    // covers the window's handling and not the widgets of the page.
    emit settings->appLanguageChanged(QStringLiteral("zh_CN"));

    QCOMPARE(vltqt::currentLanguage(), QStringLiteral("zh_CN"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Veltrium 钱包"));
    QCOMPARE(currentPage(window), 4);
    QCOMPARE(navListOf(window).currentRow(), 4);
    QCOMPARE(headerTitle(window), vltqt::translate(QStringLiteral("Transactions")));
    // If the translation were missing and translate() gave back the English text, the comparison
    // above would still hold. This line rules that out.
    QVERIFY(headerTitle(window) != QStringLiteral("Transactions"));
    QCOMPARE(navListOf(window).item(2)->text(), QStringLiteral("收款"));
    for (int row = 1; row < 7; ++row) QVERIFY(rowSelectable(window, row));
    // A choice of the user's is stored at once.
    QCOMPARE(store().value(QStringLiteral("ui/language")).toString(), QStringLiteral("zh_CN"));

    // Going back to English must also restore the texts, so they have to be found again from their
    // source and not from the Chinese shown at the moment.
    emit settings->appLanguageChanged(QStringLiteral("en"));
    QCOMPARE(currentPage(window), 4);
    QCOMPARE(headerTitle(window), QStringLiteral("Transactions"));
    QCOMPARE(navListOf(window).item(2)->text(), QStringLiteral("Receive"));
    QCOMPARE(store().value(QStringLiteral("ui/language")).toString(), QStringLiteral("en"));
}

void MainWindowTest::sizeLimitsLiftedAfterFirstShow() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), QSize(1024, 648));
    // The lower limit is not in place at once after the first show, so it is polled for up to
    // three seconds rather than compared directly.
    QVERIFY(QTest::qWaitFor([&] { return window.minimumSize() == QSize(880, 620); }, 3000));
    // QWIDGETSIZE_MAX is Qt's value for a widget without an upper limit, so from here on the user
    // can enlarge the window freely.
    QCOMPARE(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // Lifting the limits must not change the size the window was first shown with.
    QCOMPARE(window.size(), QSize(1024, 648));
}

// At the smallest window size every page fits in both languages: nothing is
// squeezed below its minimum size (where widgets overlap or text is cut
// off), scrolling pages need no sideways scrolling, and the history table
// shows more than its transaction ids.
void MainWindowTest::pagesFitSmallestWindow_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("en");
    QTest::newRow("Chinese") << QStringLiteral("zh_CN");
}

void MainWindowTest::pagesFitSmallestWindow() {
    QFETCH(QString, language);
    // init() has stored English. The window takes its language from the store when it is built, so
    // the row's language must be written before that.
    writeCleanStore(language);
    MainWindow window;
    vltqt::ApiClient& api = apiClientOf(window);
    emit api.overviewReady(fullWallet());
    vltqt::MultiSigPreviewResult preview;
    preview.address = QStringLiteral("2NzgZHbVcHNDA01tZRVy5xhxtQNRpucf7H");
    preview.script_hash = QString(40, QLatin1Char('d'));
    // The script is 2 + 204 + 4 = 210 digits without a break. Long unbroken texts like this are
    // what would push a page wider than the window.
    preview.redeem_script = QStringLiteral("53") + QString(204, QLatin1Char('e')) + QStringLiteral("53ae");
    preview.p2sh_script = QStringLiteral("a914") + QString(40, QLatin1Char('d')) + QStringLiteral("87");
    emit api.multisigPreviewReady(preview);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A resize is held to the limits in force at that moment, so the test waits for the final
    // minimum before it asks for exactly that size.
    QVERIFY(QTest::qWaitFor([&] { return window.minimumSize() == QSize(880, 620); }, 3000));
    window.resize(880, 620);
    // The window system may apply the new size later, so the comparison is repeated until it
    // holds. Measuring before that would test the pages at the larger size.
    QTRY_COMPARE(window.size(), QSize(880, 620));

    auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("pageStack"));
    for (int row = 0; row < stack->count(); ++row) {
        navListOf(window).setCurrentRow(row);
        // A page gets its final layout only when it is shown and the pending events have run.
        // Without this the sizes read below could be those from before the switch.
        QCoreApplication::processEvents();
        QWidget* page = stack->widget(row);
        // The minimum size hint is what the page's layout needs at least. A page that needs 900 in
        // a width of 860 would fail here, and the message names the page and both sizes.
        const QSize needed = page->minimumSizeHint();
        QVERIFY2(needed.width() <= page->width() && needed.height() <= page->height(),
                 qPrintable(QStringLiteral("page %1 needs %2x%3, has %4x%5")
                                .arg(row)
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(page->width())
                                .arg(page->height())));
        // A scroll area can be made smaller than its content, so the page's own hint does not show
        // content that is too wide. The inner widget is therefore compared with the visible width;
        // its height may be larger, since scrolling down is expected.
        for (auto* scroll : page->findChildren<QScrollArea*>()) {
            QVERIFY2(scroll->widget()->minimumSizeHint().width() <= scroll->viewport()->width(),
                     qPrintable(QStringLiteral("page %1 scrolls sideways: %2 in %3")
                                    .arg(row)
                                    .arg(scroll->widget()->minimumSizeHint().width())
                                    .arg(scroll->viewport()->width())));
        }
    }

    auto* history = window.findChild<QTableWidget*>(QStringLiteral("transactionsTable"));
    QVERIFY(history != nullptr);
    const QHeaderView* header = history->horizontalHeader();
    // Position plus width gives the right edge of the third column. One that starts at 500 and is
    // 120 wide ends at 620 and needs a viewport at least that wide.
    QVERIFY2(header->sectionPosition(2) + header->sectionSize(2) <= history->viewport()->width(),
             qPrintable(QStringLiteral("status column ends at %1 of %2")
                            .arg(header->sectionPosition(2) + header->sectionSize(2))
                            .arg(history->viewport()->width())));
}

// --- Error texts ------------------------------------------------------------

void MainWindowTest::friendlyErrorMessage_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    QTest::newRow("wallet exists at a path")
        << "wallet already exists at /home/u/.vltwallet/simnet/wallet.json"
        << "A local wallet already exists at /home/u/.vltwallet/simnet/wallet.json";
    // What stands before the phrase is dropped and the outer blanks are trimmed. The phrase is
    // matched in either case, but the path must be cut from the original text, because lowering
    // its letters would name another file.
    QTest::newRow("path keeps its letter case")
        << "  create: Wallet Already Exists At /Home/U/Wallet.JSON  "
        << "A local wallet already exists at /Home/U/Wallet.JSON";
    // After trimming, no path is left behind "at", so the text without a path is used instead of a
    // sentence that ends in nothing.
    QTest::newRow("blank after the phrase") << "wallet already exists at    "
                                            << "A local wallet already exists.";
    QTest::newRow("wallet exists without a path") << "create wallet: wallet already exists"
                                                  << "A local wallet already exists.";
    QTest::newRow("refused connection") << "Connection refused"
                                        << "Unable to connect to the local wallet service.";
    QTest::newRow("host not found") << "Host not found"
                                    << "Unable to resolve the wallet node address.";
    QTest::newRow("timed out") << "Socket operation timed out" << "The network request timed out.";
    QTest::newRow("timeout in capitals") << "node: GATEWAY TIMEOUT"
                                         << "The network request timed out.";
    // This message fits both the rule for refused connections and the one for timeouts. The order
    // of the rules decides, so reordering them changes what the user reads.
    QTest::newRow("first matching rule wins") << "connection refused after timeout"
                                              << "Unable to connect to the local wallet service.";
    QTest::newRow("unknown text trimmed, unchanged")
        << " \tinsufficient funds: need 100010000 atoms, have 0 atoms\n"
        << "insufficient funds: need 100010000 atoms, have 0 atoms";
    QTest::newRow("empty") << "" << "";
}

void MainWindowTest::friendlyErrorMessage() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(MainWindowTestAccess::friendlyErrorMessage(message), shown);
}

// The pattern is translated first and the path filled in afterwards; texts
// of no rule stay as the service wrote them.
void MainWindowTest::friendlyErrorMessageInChinese() {
    // The function is called without a window, so the language is set directly. init() puts it
    // back to English for the next test.
    vltqt::setCurrentLanguage(QStringLiteral("zh_CN"));
    // The two checks below make sure that a translation exists and still has its place for the
    // path. Without them a missing translation would go unnoticed.
    const QString pattern = vltqt::translate(QStringLiteral("A local wallet already exists at %1"));
    QVERIFY(pattern.contains(QStringLiteral("%1")));
    QVERIFY(pattern != QStringLiteral("A local wallet already exists at %1"));
    QCOMPARE(MainWindowTestAccess::friendlyErrorMessage(QStringLiteral("wallet already exists at /w/A.json")),
             QString(pattern).arg(QStringLiteral("/w/A.json")));
    QCOMPARE(MainWindowTestAccess::friendlyErrorMessage(QStringLiteral("Connection refused")),
             vltqt::translate(QStringLiteral("Unable to connect to the local wallet service.")));
    QCOMPARE(MainWindowTestAccess::friendlyErrorMessage(QStringLiteral("amount: invalid amount")),
             QStringLiteral("amount: invalid amount"));
}

void MainWindowTest::operationTitle_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("known");
    // The last column says whether the name belongs to a known operation, and so whether the title
    // is expected to be translated in Chinese.
    QTest::newRow("overview") << "overview" << "Wallet Sync" << true;
    QTest::newRow("transaction") << "transaction" << "Transaction Detail" << true;
    QTest::newRow("receive-qr") << "receive-qr" << "Receive QR" << true;
    QTest::newRow("create-wallet") << "create-wallet" << "Create Wallet" << true;
    QTest::newRow("encrypt-wallet") << "encrypt-wallet" << "Encrypt Wallet" << true;
    QTest::newRow("change-passphrase") << "change-passphrase" << "Change Passphrase" << true;
    QTest::newRow("restore-wallet") << "restore-wallet" << "Restore Wallet" << true;
    QTest::newRow("create-address") << "create-address" << "Create Address" << true;
    QTest::newRow("import-private-key") << "import-private-key" << "Import Key" << true;
    QTest::newRow("send") << "send" << "Send Transaction" << true;
    QTest::newRow("multisig-preview") << "multisig-preview" << "Preview Multisig Address" << true;
    QTest::newRow("service") << "service" << "Local vltwallet Service" << true;
    QTest::newRow("unknown: the name itself") << "export-keys" << "export-keys" << false;
    // "Send" is an interface text with a translation, but not an operation.
    QTest::newRow("match is exact") << "Send" << "Send" << false;
}

void MainWindowTest::operationTitle() {
    QFETCH(QString, operation);
    QFETCH(QString, title);
    QFETCH(bool, known);
    QCOMPARE(MainWindowTestAccess::operationTitle(operation), title);

    // In Chinese the known titles are translated, an unknown name is not.
    vltqt::setCurrentLanguage(QStringLiteral("zh_CN"));
    QCOMPARE(MainWindowTestAccess::operationTitle(operation),
             known ? vltqt::translate(title) : title);
}

// --- Failures ---------------------------------------------------------------

void MainWindowTest::failureRouting_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("box");
    QTest::addColumn<QString>("shown");  // "" stands for the backend-not-found text

    QTest::newRow("refused send opens a box")
        << "send" << "insufficient funds: need 100010000 atoms, have 0 atoms\n" << true
        << "Send Transaction failed: insufficient funds: need 100010000 atoms, have 0 atoms";
    QTest::newRow("transaction detail opens a box")
        << "transaction" << "Socket operation timed out" << true
        << "Transaction Detail failed: The network request timed out.";
    // The same message that opens the wallet after create-wallet is a real failure here, since the
    // user asked for a restore and did not get it.
    QTest::newRow("restore onto a wallet is a failure")
        << "restore-wallet" << "wallet already exists at /w/simnet/wallet.json" << true
        << "Restore Wallet failed: A local wallet already exists at /w/simnet/wallet.json";
    QTest::newRow("unknown operation by name") << "export-keys" << "boom" << true
                                               << "export-keys failed: boom";
    // The QR image is only an extra on its page, so this failure is shown without a box the user
    // would have to close.
    QTest::newRow("QR failure in the status bar only")
        << "receive-qr" << "Connection refused" << false
        << "Receive QR failed: Unable to connect to the local wallet service.";
    QTest::newRow("overview with the backend program missing")
        << "overview" << "Connection refused" << false << "";
}

void MainWindowTest::failureRouting() {
    QFETCH(QString, operation);
    QFETCH(QString, message);
    QFETCH(bool, box);
    QFETCH(QString, shown);

    MainWindow window;
    // The refresh queued at construction also fails here and writes to the status bar. Running it
    // first keeps its message from replacing the one this test looks for.
    settle();
    // This text comes from the window itself, so the data table can only mark it with an empty
    // string. It is filled in once the window exists.
    if (shown.isEmpty()) shown = MainWindowTestAccess::backendNotFoundMessage(window);
    StatusRecorder status(window);

    emit apiClientOf(window).requestFailed(operation, message);

    // The box is already open when the emit returns, so the handler does not block until the user
    // answers.
    const QList<QMessageBox*> boxes = openBoxes(window);
    QCOMPARE(boxes.size(), box ? 1 : 0);
    if (box) {
        QCOMPARE(boxes[0]->windowTitle(), QStringLiteral("Veltrium Wallet"));
        QCOMPARE(boxes[0]->text(), shown);
        QCOMPARE(boxes[0]->icon(), QMessageBox::Warning);
        QCOMPARE(boxes[0]->buttons().size(), 1);
        QVERIFY(!status.messages.contains(shown));  // only once the box is closed
        pressOk(boxes[0]);
        QVERIFY(openBoxes(window).isEmpty());
    }
    // Both ways end with the same text in the status bar: at once when there is no box, and after
    // OK when there was one.
    QCOMPARE(status.current(), shown);
    QVERIFY(!controllerOf(window).isRunning());
}

// Repeated failures of one operation never stack boxes: while its box is
// open, they go to the status bar. Other operations get boxes of their own,
// and once the box is closed the next failure opens one again.
void MainWindowTest::warningBoxesBoundedPerOperation() {
    MainWindow window;
    settle();
    StatusRecorder status(window);
    vltqt::ApiClient& api = apiClientOf(window);

    emit api.requestFailed(QStringLiteral("send"), QStringLiteral("insufficient funds"));
    // The second failure comes while the first box is open. The box keeps "insufficient funds",
    // and "invalid address" appears in the status bar alone.
    emit api.requestFailed(QStringLiteral("send"), QStringLiteral("invalid address"));
    QCOMPARE(openBoxes(window).size(), 1);
    QCOMPARE(openBoxes(window)[0]->text(), QStringLiteral("Send Transaction failed: insufficient funds"));
    QCOMPARE(status.current(), QStringLiteral("Send Transaction failed: invalid address"));

    emit api.requestFailed(QStringLiteral("create-address"), QStringLiteral("passphrase required"));
    QCOMPARE(openBoxes(window).size(), 2);

    QMessageBox* sendBox = nullptr;
    // The box is picked by its text, so the test does not depend on the order in which the window
    // lists its boxes.
    for (QMessageBox* b : openBoxes(window)) {
        if (b->text().startsWith(QStringLiteral("Send Transaction"))) sendBox = b;
    }
    QVERIFY(sendBox != nullptr);
    pressOk(sendBox);
    // Closing a box writes its own text to the status bar, so the first failure now replaces the
    // later "invalid address" there.
    QCOMPARE(status.current(), QStringLiteral("Send Transaction failed: insufficient funds"));
    QCOMPARE(openBoxes(window).size(), 1);

    // The count goes from one to two again, which shows that closing the box has freed the
    // operation for a new one.
    emit api.requestFailed(QStringLiteral("send"), QStringLiteral("invalid address"));
    QCOMPARE(openBoxes(window).size(), 2);
    for (QMessageBox* b : openBoxes(window)) pressOk(b);
    QVERIFY(openBoxes(window).isEmpty());
}

// A backend program that exists but cannot run: the first failed start
// opens a box; the retries of later refreshes, while it is open, only
// update the status bar.
void MainWindowTest::failingBackendStartKeepsOneBox() {
    const QString program = scratch.filePath(QStringLiteral("not-runnable"));
    {
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a program\n");
        // The file is readable but has no execute permission, so it passes a check for existence
        // and fails only when it is started. The block closes the file before the window uses it.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    // The file name is not the backend's own, so the repair keeps this path and the window really
    // tries to start it.
    writeStore(QStringLiteral("en"), QString::fromLatin1(kDefaultUrl), program, goodArguments());

    MainWindow window;
    StatusRecorder status(window);
    // The start follows from the refresh queued at construction, so the event loop has to run
    // until the box appears.
    QVERIFY(QTest::qWaitFor([&] { return !openBoxes(window).isEmpty(); }, 5000));
    // The comparison stops before the reason, because that part comes from the system and can
    // differ between machines.
    const QString prefix = QStringLiteral("Local vltwallet Service failed: Local vltwallet service failed to start from %1: ")
                               .arg(QDir::toNativeSeparators(program));
    QVERIFY2(openBoxes(window)[0]->text().startsWith(prefix), qPrintable(openBoxes(window)[0]->text()));

    // Remembers how many messages there are, so that the search further down counts only those of
    // the retries and not one from the first start.
    const qsizetype before = status.messages.size();
    for (int attempt = 0; attempt < 3; ++attempt) {
        MainWindowTestAccess::refresh(window);
        // Each round lets the start attempt finish and then runs the event loop a little longer,
        // so that late signals are handled before the next refresh.
        QVERIFY(QTest::qWaitFor([&] { return !MainWindowTestAccess::backendStartPending(window); }, 5000));
        QTest::qWait(20);
    }
    QCOMPARE(openBoxes(window).size(), 1);
    QVERIFY2(status.indexOfPrefix(prefix, before) >= 0, qPrintable(status.messages.join('\n')));

    pressOk(openBoxes(window)[0]);
    QVERIFY(status.current().startsWith(prefix));
    // With the box closed, the next failed start has to open one again; the status bar alone would
    // be too little for a new failure.
    MainWindowTestAccess::refresh(window);
    QVERIFY(QTest::qWaitFor([&] { return openBoxes(window).size() == 1; }, 5000));
    pressOk(openBoxes(window)[0]);
}

void MainWindowTest::serviceErrorWhileClosingShowsNothing() {
    MainWindow window;
    StatusRecorder status(window);
    vltqt::ServiceController& controller = controllerOf(window);

    // The same signal first opens a box while the window is not closing. Without this step, the
    // silence checked below would prove nothing.
    emit controller.serviceError(QStringLiteral("Process crashed"));
    QCOMPARE(openBoxes(window).size(), 1);
    pressOk(openBoxes(window)[0]);

    window.show();
    QVERIFY(window.close());
    // Pressing OK has put the failure text into the status bar, so the record is emptied before
    // the signal is sent again.
    status.messages.clear();
    emit controller.serviceError(QStringLiteral("Process crashed"));
    QVERIFY(openBoxes(window).isEmpty());
    QCOMPARE(status.indexOfPrefix(QStringLiteral("Local vltwallet Service failed")), -1);
    // Nor does a failed overview start the backend once closing.
    emit apiClientOf(window).requestFailed(QStringLiteral("overview"), QStringLiteral("Connection refused"));
    // In failureRouting() the same failure ends with the text about the missing backend program.
    // The plain Wallet Sync text here shows that the attempt to start it was left out.
    QCOMPARE(status.current(), QStringLiteral("Wallet Sync failed: Unable to connect to the local wallet service."));
}

// The macro creates the application first and the test object after it, so the settings sandbox is
// in place before the first window. The .moc file must be included because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
