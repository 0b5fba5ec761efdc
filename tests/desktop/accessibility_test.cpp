// Keyboard and screen-reader access to the whole window: every control of
// the window and of its seven pages has an accessible name, in English and
// in Chinese, and Tab walks from the navigation list through the controls
// of the page shown. The window runs without a backend (its program does
// not exist); a wallet overview is handed in through the API client's
// signal so every page is reachable and its tables hold rows.
#include <QAccessible>
#include <QApplication>
#include <QSet>
#include <QStackedWidget>
#include <QTest>

#include "i18n/language.h"
#include "main_window_support.h"
#include "pages/settings_page.h"

using vltqt::MainWindow;
using namespace mwtest;

namespace {

// Roles of things a user operates. Items, cells and headers are named by
// their text; scroll bars belong to their views.
bool isInteractive(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::PageTabList:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
        return true;
    default:
        return false;
    }
}

QString describe(QAccessibleInterface* iface) {
    QObject* object = iface->object();
    const QString what = object != nullptr
                             ? QStringLiteral("%1 \"%2\"").arg(
                                   QString::fromLatin1(object->metaObject()->className()),
                                   object->objectName())
                             : QStringLiteral("(no object)");
    return QStringLiteral("%1 role %2").arg(what).arg(static_cast<int>(iface->role()));
}

QString describe(const QWidget* widget) {
    return QStringLiteral("%1 \"%2\"").arg(
        QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
}

QString accessibleName(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface != nullptr ? iface->text(QAccessible::Name).trimmed() : QString();
}

// Walks the tree from `iface`: counts the interactive nodes in `checked`
// and lists those without a name.
void collectUnnamed(QAccessibleInterface* iface, QStringList& unnamed, QSet<QObject*>& seen,
                    int& checked, int depth = 0) {
    if (iface == nullptr || depth > 64) return;
    if (iface->object() != nullptr) {
        if (seen.contains(iface->object())) return;
        seen.insert(iface->object());
    }
    if (isInteractive(iface->role())) {
        ++checked;
        if (iface->text(QAccessible::Name).trimmed().isEmpty()) unnamed << describe(iface);
    }
    // A combo box's popup list is announced under the combo box's name.
    if (iface->role() == QAccessible::ComboBox) return;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        // Items of lists and tables carry their own text; descending into
        // every cell only slows the walk.
        if (child == nullptr || child->object() == nullptr) continue;
        collectUnnamed(child, unnamed, seen, checked, depth + 1);
    }
}

bool takesTabFocus(const QWidget* widget, const QWidget* root) {
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() &&
           widget->isVisibleTo(root) && widget->focusProxy() == nullptr;
}

vltqt::Overview populatedOverview() {
    vltqt::Overview overview = overviewWithWallet(true);
    const QString address = QStringLiteral("SsWKp7wtdTZYabYFYSc9cnxhwFEjA5g4pFc");
    const QString txid = QString(64, QLatin1Char('a'));
    vltqt::KeySummary key;
    key.label = QStringLiteral("default");
    key.address = address;
    key.pubkey_hex = QStringLiteral("02") + QString(64, QLatin1Char('b'));
    overview.wallet.keys = {key};
    overview.wallet.key_count = 1;
    vltqt::BackupInfo backup;
    backup.name = QStringLiteral("wallet-20240101T000000Z.json");
    backup.path = QStringLiteral("/tmp/wallets/simnet/wallet-backups/") + backup.name;
    backup.size_bytes = 512;
    overview.wallet.backups = {backup};
    vltqt::UTXO utxo;
    utxo.address = address;
    utxo.tx_hash = txid;
    utxo.value = 150000000;
    utxo.height = 3;
    utxo.mature = true;
    overview.balance.utxos = {utxo};
    overview.balance.total = overview.balance.spendable = 150000000;
    overview.balance.utxo_count = 1;
    vltqt::HistoryEntry entry;
    entry.tx_hash = txid;
    entry.height = 3;
    entry.received = entry.net = 150000000;
    entry.addresses = {address};
    overview.history = {entry};
    overview.node.online = true;
    overview.node.network = QStringLiteral("simnet");
    return overview;
}

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

    SettingsSandbox sandbox;
    QTemporaryDir scratch;

private slots:
    void initTestCase();
    void init();
    void everyControlIsNamed_data();
    void everyControlIsNamed();
    void tabWalksThroughTheShownPage_data();
    void tabWalksThroughTheShownPage();
};

void AccessibilityTest::initTestCase() {
    QVERIFY(sandbox.isValid());
    QVERIFY(scratch.isValid());
    QAccessible::setActive(true);
}

void AccessibilityTest::init() {
    writeStore(QStringLiteral("en"), QStringLiteral("http://127.0.0.1:19709"),
               scratch.filePath(QStringLiteral("missing/backend")),
               harmlessArguments(scratch.filePath(QStringLiteral("wallets"))));
}

void AccessibilityTest::everyControlIsNamed_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Chinese") << "zh_CN";
}

void AccessibilityTest::everyControlIsNamed() {
    QFETCH(QString, language);

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    emit apiClientOf(window).overviewReady(populatedOverview());
    // The language is switched the way the user does it, so the names set
    // by re-labelling are the ones checked.
    emit window.findChild<vltqt::SettingsPage*>()->appLanguageChanged(language);
    QCOMPARE(vltqt::currentLanguage(), language);

    // The tree holds every page, shown or not.
    QStringList offenders;
    QSet<QObject*> seen;
    int checked = 0;
    collectUnnamed(QAccessible::queryAccessibleInterface(&window), offenders, seen, checked);
    // The walk must reach every control, or it proves nothing about them.
    QStringList unreached;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // Combo-box popups live in windows of their own.
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->window() == &window &&
            widget->focusProxy() == nullptr && !seen.contains(widget)) {
            unreached << describe(widget);
        }
    }
    QVERIFY2(unreached.isEmpty(), qPrintable(QStringLiteral("not in the accessibility tree: ") +
                                             unreached.join(QStringLiteral(", "))));

    // What the keyboard reaches is checked page by page, as it is shown.
    auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("pageStack"));
    for (int page = 0; page < stack->count(); ++page) {
        navListOf(window).setCurrentRow(page);
        QCOMPARE(stack->currentIndex(), page);
        for (QWidget* widget : window.findChildren<QWidget*>()) {
            if (widget->isWindow() || !takesTabFocus(widget, &window)) continue;
            if (accessibleName(widget).isEmpty()) offenders << describe(widget);
        }
    }
    offenders.removeDuplicates();
    QVERIFY2(offenders.isEmpty(), qPrintable(QStringLiteral("controls without an accessible name in %1:\n  ")
                                                 .arg(language) +
                                             offenders.join(QStringLiteral("\n  "))));
    vltqt::setCurrentLanguage(QStringLiteral("en"));
}

void AccessibilityTest::tabWalksThroughTheShownPage_data() {
    QTest::addColumn<int>("page");
    const char* names[] = {"Welcome", "Overview", "Receive", "Send", "Transactions", "Multisig",
                           "Settings"};
    for (int page = 0; page < 7; ++page) QTest::newRow(names[page]) << page;
}

// From the navigation list, Tab reaches every control of the page shown,
// none of a hidden page, and comes back round to the list.
void AccessibilityTest::tabWalksThroughTheShownPage() {
    QFETCH(int, page);

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    emit apiClientOf(window).overviewReady(populatedOverview());
    QListWidget& nav = navListOf(window);
    nav.setCurrentRow(page);
    auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("pageStack"));
    QWidget* shown = stack->widget(page);
    QCOMPARE(stack->currentWidget(), shown);

    QSet<QWidget*> expected;
    for (QWidget* widget : shown->findChildren<QWidget*>()) {
        if (takesTabFocus(widget, &window)) expected.insert(widget);
    }
    QVERIFY(!expected.isEmpty());

    nav.setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), &nav);
    QList<QWidget*> visited;
    QStringList strays;
    for (int step = 0; step < 200; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus != nullptr);
        if (focus == &nav) break;
        if (!visited.contains(focus)) visited << focus;
        if (!shown->isAncestorOf(focus)) strays << describe(focus);
    }
    // Tab must come back round to the navigation list: no control, tables
    // included, may keep the focus to itself.
    QCOMPARE(QApplication::focusWidget(), &nav);
    QVERIFY2(strays.isEmpty(), qPrintable(strays.join(QStringLiteral(", "))));
    QVERIFY(!visited.isEmpty());
    QVERIFY2(shown->isAncestorOf(visited.first()), qPrintable(describe(visited.first())));
    QStringList missed;
    for (QWidget* widget : expected) {
        if (!visited.contains(widget)) missed << describe(widget);
    }
    QVERIFY2(missed.isEmpty(), qPrintable(QStringLiteral("not reached with Tab: ") +
                                          missed.join(QStringLiteral(", "))));
    // The page is still the one chosen: Tab moved focus, not the page.
    QCOMPARE(stack->currentWidget(), shown);
}

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
