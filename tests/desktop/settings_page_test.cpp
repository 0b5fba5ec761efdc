// Settings page: wallet path, state, node line and archived backups in both
// languages, the version text, the open-location actions through a fake
// opener, the three request signals with their texts exactly as typed, the
// language selector reporting only user choices, re-labelling that keeps
// typed values and emits nothing, and the accessible names and tab order.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include "core/records.h"
#include "i18n/language.h"
#include "page_test_helpers.h"
#include "pages/settings_page.h"

using pagetest::accessibleName;
using vltqt::Overview;
using vltqt::SettingsPage;
using vltqt::translate;

namespace {

// A missing label gives a marker with its name, so the failed comparison says which one was not
// found instead of crashing on a null pointer.
QString text(SettingsPage& page, const char* objectName) {
    auto* label = page.findChild<QLabel*>(objectName);
    return label != nullptr ? label->text() : QStringLiteral("<missing %1>").arg(objectName);
}

// Gives null for an unknown name or another widget type. The callers use the result directly, so
// the names must match the page's object names exactly.
QLineEdit* edit(SettingsPage& page, const char* objectName) { return page.findChild<QLineEdit*>(objectName); }
QPushButton* button(SettingsPage& page, const char* objectName) { return page.findChild<QPushButton*>(objectName); }
QComboBox* selector(SettingsPage& page) { return page.findChild<QComboBox*>("languageSelector"); }

QStringList listedBackups(SettingsPage& page) {
    QStringList lines;
    auto* list = page.findChild<QListWidget*>("archivedBackups");
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
}

// Joins the visible text and the stored code, as in "English=en", so one comparison covers both
// and their order.
QStringList selectorEntries(QComboBox* combo) {
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i) + "=" + combo->itemData(i).toString();
    return entries;
}

// The paths are filled in even when `exists` is false, which lets the state test check that a
// missing wallet still shows its path.
Overview walletOverview(bool exists, bool encrypted) {
    Overview o;
    o.wallet.exists = exists;
    o.wallet.encrypted = encrypted;
    o.wallet.path = "/home/ana/.vltwallet/simnet/wallet.json";
    o.wallet.backup_dir = "/home/ana/.vltwallet/simnet/wallet-backups";
    return o;
}

Overview nodeOverview(bool online, const QString& error) {
    Overview o = walletOverview(true, false);
    // The network figures are set whatever `online` says, so an expected plain "Offline" also
    // proves that the page leaves 1234, 3 and 7 out of that line.
    o.node.online = online;
    o.node.network = "simnet";
    o.node.best_height = 1234;
    o.node.peer_count = 3;
    o.node.mempool_size = 7;
    o.node.error = error;
    return o;
}

// Names of the widgets that label `w` for assistive technology. A combo box
// is announced with its label through this relation on some platforms and
// through its name on others.
QStringList labelsOf(QWidget* w) {
    QStringList names;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    // Each pair holds the interface at the other end of the relation, here the label, and the text
    // collected is that label's accessible name.
    for (const auto& [other, relation] : iface->relations(QAccessible::Label)) {
        names << other->text(QAccessible::Name);
    }
    return names;
}

// Finds a signal by name so that a data row can choose it. The search begins at `methodOffset()`,
// which skips inherited signals, and returns the first match. An unknown name gives an invalid
// method, which the caller detects through the spy's `isValid()`.
QMetaMethod signalNamed(const QObject* object, const QString& name) {
    const QMetaObject* meta = object->metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).methodType() == QMetaMethod::Signal && meta->method(i).name() == name.toLatin1()) {
            return meta->method(i);
        }
    }
    return {};
}

// Stands in for the desktop: records what the page asks it to open.
struct RecordingOpener {
    QList<QUrl> opened;
    SettingsPage::UrlOpener hook() {
        // The returned function keeps the address of this opener, so the opener has to exist and
        // stay in place whenever the page may call it.
        return [this](const QUrl& url) { opened.append(url); };
    }
};

}  // namespace

class SettingsPageTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function and each data row, also after a failed one. The language is
    // shared by the whole process, so without the reset a Chinese row would change the texts that
    // the next test expects.
    void cleanup() { vltqt::setCurrentLanguage("en"); }

    void beforeFirstOverviewFieldsAreEmptyAndOpenersIdle() {
        SettingsPage page;
        RecordingOpener opener;
        page.setUrlOpener(opener.hook());
        QCOMPARE(text(page, "walletVersion"), QString("v1.0.7"));
        QCOMPARE(text(page, "walletPath"), QString());
        QCOMPARE(text(page, "walletState"), QString());
        QCOMPARE(text(page, "nodeStatus"), QString());
        QCOMPARE(listedBackups(page), QStringList{});
        // Both locations are still empty here, so a click must not pass an empty address on to the
        // desktop.
        button(page, "openWalletFile")->click();
        button(page, "openBackupFolder")->click();
        QCOMPARE(opener.opened, QList<QUrl>{});
    }

    // The rows fix the order of steps: trim, turn an empty result into "dev", then add "v" unless
    // the text already starts with a lower-case one. So " 1.0.7\n" becomes "1.0.7" and then
    // "v1.0.7", while "V2.0" fails the case-sensitive check and becomes "vV2.0".
    void versionText_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "1.0.7" << "v1.0.7";
        QTest::newRow("blanks-trimmed") << " 1.0.7\n" << "v1.0.7";
        QTest::newRow("empty") << "" << "dev";
        QTest::newRow("only-blanks") << "  " << "dev";
        QTest::newRow("already-v") << "v2.0" << "v2.0";
        QTest::newRow("capital-V-is-not-v") << "V2.0" << "vV2.0";
    }

    void versionText() {
        QFETCH(QString, version);
        QFETCH(QString, expected);
        QCOMPARE(SettingsPage::versionText(version), expected);
    }

    void walletStateLine_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<QString>("expected");
        // The missing wallet wins over a stale encrypted flag.
        QTest::newRow("missing-en") << "en" << false << true << "No wallet created yet";
        QTest::newRow("encrypted-en") << "en" << true << true << "Encrypted";
        QTest::newRow("ready-en") << "en" << true << false << "Ready";
        QTest::newRow("ready-zh") << "zh_CN" << true << false << "可用";
    }

    void walletStateLine() {
        QFETCH(QString, language);
        QFETCH(bool, exists);
        QFETCH(bool, encrypted);
        QFETCH(QString, expected);
        // Set before the page is built, so these rows cover the texts of a fresh page. Switching
        // on a living page has its own tests.
        vltqt::setCurrentLanguage(language);
        SettingsPage page;
        page.setOverview(walletOverview(exists, encrypted));
        QCOMPARE(text(page, "walletState"), expected);
        // Holds for the missing-wallet row too: the path tells the user where the wallet belongs,
        // whatever its state.
        QCOMPARE(text(page, "walletPath"), QString("/home/ana/.vltwallet/simnet/wallet.json"));
    }

    // The error is an optional tail after " - " and does not depend on the online flag. "Offline"
    // with "timeout" gives "Offline - timeout", and an online node with "slow peer" keeps its full
    // status line in front of the tail.
    void nodeLine_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("expected");
        QTest::newRow("online-en") << "en" << true << "" << "simnet at height 1234 (3 peers, mempool 7)";
        QTest::newRow("online-zh") << "zh_CN" << true << "" << "simnet，高度 1234（3 个节点，内存池 7）";
        QTest::newRow("offline-en") << "en" << false << "" << "Offline";
        QTest::newRow("offline-timeout-en") << "en" << false << "timeout" << "Offline - timeout";
        // The service's error text stays as it came, in either language.
        QTest::newRow("online-error-zh") << "zh_CN" << true << "slow peer"
                                         << "simnet，高度 1234（3 个节点，内存池 7） - slow peer";
    }

    void nodeLine() {
        QFETCH(QString, language);
        QFETCH(bool, online);
        QFETCH(QString, error);
        QFETCH(QString, expected);
        vltqt::setCurrentLanguage(language);
        SettingsPage page;
        page.setOverview(nodeOverview(online, error));
        QCOMPARE(text(page, "nodeStatus"), expected);
    }

    // The languages differ in more than words: English puts two spaces before plain brackets,
    // Chinese uses full-width brackets without a space. An empty file of 0 bytes is still listed.
    void backupLines_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("en") << "en" << QStringList{"b1.json  (2048 bytes)", "wallet-2024.json  (0 bytes)"};
        QTest::newRow("zh_CN") << "zh_CN" << QStringList{"b1.json（2048 字节）", "wallet-2024.json（0 字节）"};
    }

    void backupLines() {
        QFETCH(QString, language);
        QFETCH(QStringList, expected);
        vltqt::setCurrentLanguage(language);
        SettingsPage page;
        Overview o = walletOverview(true, false);
        // The second entry has a name that differs from the file in its path, so the expected
        // "wallet-2024.json" shows that the line is built from the name and not from "/b/w.json".
        o.wallet.backups = {{"b1.json", "/b/b1.json", 2048, {}}, {"wallet-2024.json", "/b/w.json", 0, {}}};
        page.setOverview(o);
        QCOMPARE(listedBackups(page), expected);
        // A later overview replaces the list rather than adding to it.
        o.wallet.backups.removeLast();
        page.setOverview(o);
        QCOMPARE(listedBackups(page), expected.mid(0, 1));
    }

    // The overview is set only once, so after each switch the page has to build these lines again
    // from the data it kept. Text that was already formatted could not be turned into the other
    // language.
    void languageSwitchReformatsHeldOverview() {
        SettingsPage page;
        Overview o = nodeOverview(true, "");
        o.wallet.backups = {{"b1.json", "/b/b1.json", 2048, {}}};
        page.setOverview(o);
        vltqt::setCurrentLanguage("zh_CN");
        page.retranslate();
        QCOMPARE(text(page, "walletState"), QString("可用"));
        QCOMPARE(text(page, "nodeStatus"), QString("simnet，高度 1234（3 个节点，内存池 7）"));
        QCOMPARE(listedBackups(page), QStringList{"b1.json（2048 字节）"});
        vltqt::setCurrentLanguage("en");
        page.retranslate();
        QCOMPARE(text(page, "walletState"), QString("Ready"));
        QCOMPARE(listedBackups(page), QStringList{"b1.json  (2048 bytes)"});
    }

    void openLocations_data() {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<QString>("walletPath");
        QTest::addColumn<QString>("backupDir");
        QTest::addColumn<QList<QUrl>>("expected");
        QTest::newRow("wallet-file") << "openWalletFile" << "/w/wallet.json" << "/w/backups"
                                     << QList<QUrl>{QUrl::fromLocalFile("/w/wallet.json")};
        QTest::newRow("backup-folder") << "openBackupFolder" << "/w/wallet.json" << "/w/backups"
                                       << QList<QUrl>{QUrl::fromLocalFile("/w/backups")};
        // In the two empty rows the other location stays filled in, so a button that fell back to
        // the wrong path would be caught.
        QTest::newRow("no-wallet-path") << "openWalletFile" << "" << "/w/backups" << QList<QUrl>{};
        QTest::newRow("no-backup-dir") << "openBackupFolder" << "/w/wallet.json" << "" << QList<QUrl>{};
    }

    void openLocations() {
        QFETCH(QString, buttonName);
        QFETCH(QString, walletPath);
        QFETCH(QString, backupDir);
        QFETCH(QList<QUrl>, expected);
        SettingsPage page;
        RecordingOpener opener;
        // Installed before the click, so that the test records the request and nothing is opened
        // on the real desktop.
        page.setUrlOpener(opener.hook());
        Overview o;
        o.wallet.path = walletPath;
        o.wallet.backup_dir = backupDir;
        page.setOverview(o);
        button(page, qPrintable(buttonName))->click();
        QCOMPARE(opener.opened, expected);
    }

    void requestSignalsCarryTextsAsTyped_data() {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<QStringList>("typed");  // newPassphrase, current, replacement, label, hex, passphrase
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QStringList>("arguments");
        // The six texts are all different and carry blanks at their ends, so a swapped field, a
        // trimmed text or a changed letter case would show in the arguments.
        const QStringList blanks = {" new ", " old ", "  repl ", " My Key ", " AbCd ", " pw "};
        // An empty passphrase is still sent: the page does not judge the input, which leaves that
        // to whoever receives the signal.
        QTest::newRow("encrypt-empty") << "encryptWallet" << QStringList{"", "", "", "", "", ""}
                                       << "encryptWalletRequested" << QStringList{""};
        QTest::newRow("encrypt-blanks") << "encryptWallet" << blanks << "encryptWalletRequested" << QStringList{" new "};
        // Takes the entries at index 1 and 2, current before replacement. The receiver gets two
        // plain strings, so only their order tells them apart.
        QTest::newRow("change") << "changePassphrase" << blanks << "changePassphraseRequested"
                                << QStringList{" old ", "  repl "};
        QTest::newRow("import") << "importKey" << blanks << "importPrivateKeyRequested"
                                << QStringList{" My Key ", " AbCd ", " pw "};
    }

    void requestSignalsCarryTextsAsTyped() {
        QFETCH(QString, buttonName);
        QFETCH(QStringList, typed);
        QFETCH(QString, signal);
        QFETCH(QStringList, arguments);
        SettingsPage page;
        // Must stay in the order of the `typed` column, since text i is typed into field i.
        const char* fields[] = {"newPassphrase", "currentPassphrase", "replacementPassphrase",
                                "importLabel", "importPrivateKeyHex", "importPassphrase"};
        for (int i = 0; i < typed.size(); ++i) QTest::keyClicks(edit(page, fields[i]), typed[i]);
        // Created after the typing, so only what the click causes is counted. It watches the
        // page's signals together, while the spy below holds the arguments of the expected one.
        pagetest::PageSignalSpies others(&page);
        QSignalSpy spy(&page, signalNamed(&page, signal));
        QVERIFY(spy.isValid());
        button(page, qPrintable(buttonName))->click();
        QCOMPARE(spy.count(), 1);
        QStringList got;
        for (const QVariant& v : spy.at(0)) got << v.toString();
        QCOMPARE(got, arguments);
        // One entry with "x1" means that the click raised the expected signal once and none of the
        // other watched ones.
        QCOMPARE(others.fired(), QStringList{signal + " x1"});
        // The page never clears what was typed.
        for (int i = 0; i < typed.size(); ++i) QCOMPARE(edit(page, fields[i])->text(), typed[i]);
    }

    // The three rows that start with a lower-case "zh" select the one Chinese entry, and the
    // remaining rows select English. The match respects case, so "ZH" ends up as "en".
    void showLanguageSelectsWithoutSignal_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("selected");
        QTest::newRow("zh") << "zh" << "zh_CN";
        QTest::newRow("zh_TW") << "zh_TW" << "zh_CN";
        QTest::newRow("zh_CN") << "zh_CN" << "zh_CN";
        QTest::newRow("en") << "en" << "en";
        QTest::newRow("fr") << "fr" << "en";
        QTest::newRow("upper-ZH") << "ZH" << "en";
        QTest::newRow("empty") << "" << "en";
    }

    void showLanguageSelectsWithoutSignal() {
        QFETCH(QString, code);
        QFETCH(QString, selected);
        SettingsPage page;
        // Starts from Chinese because a new page already shows English: the rows that expect "en"
        // then need a real change of selection, which is also the moment when an unwanted signal
        // could escape.
        page.showLanguage("zh_CN");
        pagetest::PageSignalSpies spies(&page);
        page.showLanguage(code);
        QCOMPARE(selector(page)->currentData().toString(), selected);
        QCOMPARE(spies.fired(), QStringList{});
    }

    void userLanguageChoiceIsReportedOnce() {
        SettingsPage page;
        QComboBox* combo = selector(page);
        QCOMPARE(selectorEntries(combo), (QStringList{"English=en", "Simplified Chinese=zh_CN"}));
        QCOMPARE(combo->currentData().toString(), QString("en"));
        pagetest::PageSignalSpies spies(&page);
        // This spy gives the reported codes, while `spies` shows at the end that no other signal
        // was mixed in.
        QSignalSpy changed(&page, &SettingsPage::appLanguageChanged);

        // Up on the first entry changes nothing: the shown language is kept.
        QTest::keyClick(combo, Qt::Key_Up);
        QCOMPARE(changed.count(), 0);

        // Moves from index 0 to index 1, so the choice comes from the keyboard as a user's would,
        // not from a call on the page.
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), QString("zh_CN"));

        // What the window does next: apply the language and re-label.
        vltqt::setCurrentLanguage("zh_CN");
        page.showLanguage("zh_CN");
        page.retranslate();
        QCOMPARE(selectorEntries(combo), (QStringList{"英文=en", "简体中文=zh_CN"}));
        QCOMPARE(combo->currentText(), QString("简体中文"));
        // Selecting the entry and re-labelling the list both touch the combo box, yet the count
        // stays at 1. If they emitted, the window's answer to a choice would start another round
        // of the same change.
        QCOMPARE(changed.count(), 1);

        // The entries carry Chinese labels now, and the signal must still bring the code "en" and
        // not the visible text.
        QTest::keyClick(combo, Qt::Key_Up);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).at(0).toString(), QString("en"));
        QCOMPARE(spies.fired(), QStringList{"appLanguageChanged x2"});
    }

    void languageSwitchKeepsTypedValuesAndEmitsNothing() {
        SettingsPage page;
        edit(page, "newPassphrase")->setText("n");
        edit(page, "importLabel")->setText("label");
        edit(page, "importPrivateKeyHex")->setText("abcd");
        // Created after the fields are filled, so it covers only the two language switches.
        pagetest::PageSignalSpies spies(&page);

        vltqt::setCurrentLanguage("zh_CN");
        page.showLanguage("zh_CN");
        page.retranslate();
        QCOMPARE(edit(page, "newPassphrase")->text(), QString("n"));
        QCOMPARE(edit(page, "importLabel")->text(), QString("label"));
        QCOMPARE(edit(page, "importPrivateKeyHex")->text(), QString("abcd"));
        QCOMPARE(edit(page, "newPassphrase")->placeholderText(), translate("New Passphrase"));
        // The line above compares with `translate()` and would also pass if both sides had stayed
        // English. This check rules that out.
        QVERIFY(edit(page, "newPassphrase")->placeholderText() != "New Passphrase");
        QCOMPARE(edit(page, "importPrivateKeyHex")->placeholderText(), QString("hex..."));
        QCOMPARE(edit(page, "importPassphrase")->placeholderText(), QString("口令"));
        QCOMPARE(button(page, "importKey")->text(), QString("导入私钥"));
        QCOMPARE(text(page, "walletVersion"), QString("v1.0.7"));
        // The titles are collected in the order of the page's child widgets, so the comparison
        // fixes the sequence of the groups as well as their texts.
        QStringList titles;
        for (QGroupBox* group : page.findChildren<QGroupBox*>()) titles << group->title();
        QCOMPARE(titles, (QStringList{translate("Wallet Details"), translate("Appearance"),
                                      translate("Wallet Security"), "导入私钥", translate("Archived Backups")}));
        QVERIFY(titles[0] != "Wallet Details");

        // Going back shows that the page looks its texts up from the original keys and does not
        // translate what is currently displayed.
        vltqt::setCurrentLanguage("en");
        page.showLanguage("en");
        page.retranslate();
        QCOMPARE(edit(page, "newPassphrase")->placeholderText(), QString("New Passphrase"));
        QCOMPARE(selector(page)->currentText(), QString("English"));
        QCOMPARE(spies.fired(), QStringList{});
    }

    void passphraseFieldsHideTheirText() {
        SettingsPage page;
        // The private key is masked like the passphrases, since whoever can read it controls the
        // funds. The label is not secret and stays readable.
        for (const char* name : {"newPassphrase", "currentPassphrase", "replacementPassphrase",
                                 "importPrivateKeyHex", "importPassphrase"}) {
            QCOMPARE(edit(page, name)->echoMode(), QLineEdit::Password);
        }
        QCOMPARE(edit(page, "importLabel")->echoMode(), QLineEdit::Normal);
    }

    void controlsHaveNamesAndKeyboardOrder_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("zh_CN") << "zh_CN";
    }

    void controlsHaveNamesAndKeyboardOrder() {
        QFETCH(QString, language);
        SettingsPage page;
        // Filled in before the switch, so the names are checked on a page that has been
        // re-labelled with data in it, and the node line has text for the description check below.
        page.setOverview(nodeOverview(true, ""));
        vltqt::setCurrentLanguage(language);
        page.retranslate();

        // Follows the focus chain from the first button. The three passphrase fields come before
        // the two buttons that use them, and the import fields before their button, so a keyboard
        // user fills in first and confirms after.
        QCOMPARE(pagetest::tabOrder(&page, button(page, "openWalletFile")),
                 (QStringList{"openWalletFile", "openBackupFolder", "languageSelector", "newPassphrase",
                              "currentPassphrase", "replacementPassphrase", "encryptWallet", "changePassphrase",
                              "importLabel", "importPrivateKeyHex", "importPassphrase", "importKey",
                              "archivedBackups"}));
        QCOMPARE(pagetest::unnamedFocusableControls(&page), QStringList{});
        QVERIFY(labelsOf(selector(page)).contains(translate("Language")));
        // Compared through `translate()`, so a name that was set once and not renewed by
        // `retranslate()` fails in the Chinese row.
        QCOMPARE(accessibleName(edit(page, "replacementPassphrase")), translate("Replacement Passphrase"));
        QCOMPARE(accessibleName(edit(page, "importPrivateKeyHex")), translate("Private Key Hex"));
        QCOMPARE(accessibleName(page.findChild<QListWidget*>("archivedBackups")), translate("Archived Backups"));
        QLabel* node = page.findChild<QLabel*>("nodeStatus");
        // A label normally announces its own text. Here the name is the caption "Node" and the
        // status goes into the description, so a screen reader can say what the line is about as
        // well as its value.
        QCOMPARE(accessibleName(node), translate("Node"));
        QCOMPARE(QAccessible::queryAccessibleInterface(node)->text(QAccessible::Description), node->text());
    }
};

// Widgets need a full GUI application object, so this file uses the main function that creates
// one.
QTEST_MAIN(SettingsPageTest)
#include "settings_page_test.moc"
