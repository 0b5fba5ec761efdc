// The Welcome page: create and restore requests carry exactly what the user
// typed, the wallet state locks creating and rewrites the hint, a wallet
// file is loaded into the restore edit without being sent, and the page
// re-labels itself in Chinese without losing state or emitting anything.
#include <QCheckBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "i18n/language.h"
#include "page_test_helpers.h"
#include "pages/welcome_page.h"

using vltqt::translate;
using vltqt::WelcomePage;

namespace {

// Gathers the controls of one page by object name, so a test can drive them without access to the
// page's private members. The pointers are borrowed: the page owns the widgets, so a
// WelcomeControls must not be used after its page is gone. The tests below declare the page first
// for that reason.
struct WelcomeControls {
    QLabel* hint = nullptr;
    QLineEdit* passphrase = nullptr;
    QPushButton* create = nullptr;
    QPushButton* load = nullptr;
    QPlainTextEdit* restoreEdit = nullptr;
    QCheckBox* overwrite = nullptr;
    QPushButton* restore = nullptr;

    // findChild matches on type and object name together and gives null when nothing fits.
    // Renaming an object in the page, or changing its widget class, therefore shows up here as a
    // null member.
    explicit WelcomeControls(WelcomePage& page)
        : hint(page.findChild<QLabel*>(QStringLiteral("welcomeCreateHint"))),
          passphrase(page.findChild<QLineEdit*>(QStringLiteral("welcomePassphraseEdit"))),
          create(page.findChild<QPushButton*>(QStringLiteral("welcomeCreateButton"))),
          load(page.findChild<QPushButton*>(QStringLiteral("welcomeLoadButton"))),
          restoreEdit(page.findChild<QPlainTextEdit*>(QStringLiteral("welcomeRestoreEdit"))),
          overwrite(page.findChild<QCheckBox*>(QStringLiteral("welcomeOverwriteCheck"))),
          restore(page.findChild<QPushButton*>(QStringLiteral("welcomeRestoreButton"))) {}

    // Tests wrap this in QVERIFY before they touch a pointer. QVERIFY returns from the function it
    // stands in, so the check has to sit in the test itself to end it before a null is
    // dereferenced.
    bool complete() const {
        return hint && passphrase && create && load && restoreEdit && overwrite && restore;
    }
};

// Finds the label by position, not by name: it is the label in the second row (index 1) of the
// first form layout that has one there. Moving the passphrase row, or putting another two-row form
// ahead of it, changes what this returns.
QLabel* passphraseFormLabel(WelcomePage& page) {
    for (auto* form : page.findChildren<QFormLayout*>()) {
        // itemAt gives null for a row or role that is not filled, so shorter forms are skipped.
        // Once an item is found the search ends, even if the cast yields null because its widget
        // is not a QLabel.
        if (auto* item = form->itemAt(1, QFormLayout::LabelRole)) {
            return qobject_cast<QLabel*>(item->widget());
        }
    }
    return nullptr;
}

// Serves both as the expected English text and as the key handed to translate(), so it must match
// the page's wording to the letter. The %1 has to be filled after translating; a sentence with the
// path already in it would no longer be the key.
const QString loadedSentence = QStringLiteral(
    "A local wallet is already loaded from %1. Open Overview to use it, or restore another "
    "wallet with overwrite enabled.");

}  // namespace

// Qt Test runs the private slots as test functions. A slot ending in _data is not a test of its
// own: it fills the table for the slot of the same name, which then runs once per row.
class WelcomePageTest : public QObject {
    Q_OBJECT

private slots:
    void init();

    void builtLayoutAndTexts();
    void walletStateDrivesCreateControls_data();
    void walletStateDrivesCreateControls();
    void createSendsPassphraseAsTyped_data();
    void createSendsPassphraseAsTyped();
    void restoreSendsTextAndOverwrite_data();
    void restoreSendsTextAndOverwrite();
    void loadingFileFillsRestoreEdit_data();
    void loadingFileFillsRestoreEdit();
    void languageSwitchKeepsStateAndTypedValues_data();
    void languageSwitchKeepsStateAndTypedValues();
    void everyControlIsNamedAndReachable_data();
    void everyControlIsNamedAndReachable();
};

// Qt Test calls this before each test function and again before each data row. The language is set
// through a free function rather than on a page, so without this reset one test could start in the
// language another left behind.
void WelcomePageTest::init() { vltqt::setCurrentLanguage(QStringLiteral("en")); }

// Looks at the page as its constructor leaves it, with neither setWalletState() nor retranslate()
// called.
void WelcomePageTest::builtLayoutAndTexts() {
    WelcomePage page;
    WelcomeControls c(page);
    QVERIFY(c.complete());

    const QList<QGroupBox*> groups = page.findChildren<QGroupBox*>();
    QStringList titles;
    for (auto* group : groups) {
        titles << group->title();
    }
    // Comparing the whole list fixes the number and the order of the group boxes as well as their
    // titles.
    QCOMPARE(titles, QStringList({"Create New Wallet", "Restore Existing Wallet"}));

    QCOMPARE(c.hint->styleSheet(), QStringLiteral("color: #475569;"));
    QVERIFY(c.hint->wordWrap());
    QCOMPARE(c.passphrase->echoMode(), QLineEdit::Password);
    QCOMPARE(c.passphrase->placeholderText(), QStringLiteral("Passphrase"));
    QLabel* label = passphraseFormLabel(page);
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Passphrase"));
    QCOMPARE(c.load->text(), QStringLiteral("Load wallet.json From File"));
    QCOMPARE(c.restoreEdit->placeholderText(), QStringLiteral("Paste wallet.json contents here"));
    QCOMPARE(c.overwrite->text(),
             QStringLiteral("Overwrite any existing local wallet and archive it first"));
    QVERIFY(!c.overwrite->isChecked());
    QCOMPARE(c.restore->text(), QStringLiteral("Restore Wallet"));

    // These two labels are looked up by their text. Both flags start as false, so a label that is
    // missing fails the test just as one with the wrong style does.
    bool titleFound = false;
    bool subtitleFound = false;
    for (auto* l : page.findChildren<QLabel*>()) {
        if (l->text() == QStringLiteral("Set up Veltrium Wallet")) {
            titleFound = l->styleSheet() == QStringLiteral("font-size: 26px; font-weight: 700;");
        }
        // Matching on the opening words leaves the rest of the subtitle free to change.
        if (l->text().startsWith(QStringLiteral("Create a new wallet on this Mac"))) {
            subtitleFound = l->wordWrap() &&
                            l->styleSheet() ==
                                QStringLiteral("font-size: 13px; color: #475569; line-height: 1.4;");
        }
    }
    QVERIFY(titleFound);
    QVERIFY(subtitleFound);
}

void WelcomePageTest::walletStateDrivesCreateControls_data() {
    QTest::addColumn<bool>("callSetWalletState");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("buttonText");

    // With the first column false the page keeps its built-in state, which has to look the same as
    // a page told that no wallet exists.
    QTest::newRow("before the first overview")
        << false << false << QString() << "Create and restore" << "Create Wallet";
    // A path is handed over although no wallet exists, and the expected hint does not mention it:
    // the path counts only together with exists.
    QTest::newRow("no wallet yet") << true << false << "/ignored/wallet.json"
                                   << "Create and restore" << "Create Wallet";
    QTest::newRow("wallet with path")
        << true << true << "/home/ann/.vltwallet/simnet/wallet.json"
        << loadedSentence.arg("/home/ann/.vltwallet/simnet/wallet.json") << "Wallet Already Exists";
    // An empty path must not leave a gap in the sentence, so a fixed phrase takes the place of %1.
    QTest::newRow("wallet without path") << true << true << QString()
                                         << loadedSentence.arg("the current wallet folder")
                                         << "Wallet Already Exists";
}

void WelcomePageTest::walletStateDrivesCreateControls() {
    QFETCH(bool, callSetWalletState);
    QFETCH(bool, exists);
    QFETCH(QString, path);
    QFETCH(QString, hint);
    QFETCH(QString, buttonText);

    WelcomePage page;
    WelcomeControls c(page);
    QVERIFY(c.complete());
    if (callSetWalletState) {
        page.setWalletState(exists, path);
    }

    QCOMPARE(c.hint->text(), hint);
    QCOMPARE(c.create->text(), buttonText);
    // The passphrase edit is locked together with the button, so nobody types a passphrase that
    // could not be used.
    QCOMPARE(c.create->isEnabled(), !exists);
    QCOMPARE(c.passphrase->isEnabled(), !exists);
    // Restoring over an existing wallet stays possible.
    QVERIFY(c.load->isEnabled());
    QVERIFY(c.restoreEdit->isEnabled());
    QVERIFY(c.overwrite->isEnabled());
    QVERIFY(c.restore->isEnabled());
}

void WelcomePageTest::createSendsPassphraseAsTyped_data() {
    QTest::addColumn<QString>("passphrase");
    // An empty passphrase is still sent as a request; the page itself does not refuse it.
    QTest::newRow("empty") << QString();
    // Two blanks on either side: trimming the text anywhere on the way would make the comparison
    // fail.
    QTest::newRow("blanks kept") << "  correct horse  ";
    QTest::newRow("non-ASCII") << QStringLiteral(u"口令 ü");
}

void WelcomePageTest::createSendsPassphraseAsTyped() {
    QFETCH(QString, passphrase);
    WelcomePage page;
    WelcomeControls c(page);
    QVERIFY(c.complete());
    // A spy records from the moment it is built, so both must exist before the click. The second
    // one shows that creating does not ask for a restore as well.
    QSignalSpy created(&page, &WelcomePage::createWalletRequested);
    QSignalSpy restored(&page, &WelcomePage::restoreWalletRequested);

    c.passphrase->setText(passphrase);
    QTest::mouseClick(c.create, Qt::LeftButton);

    QCOMPARE(created.size(), 1);
    QCOMPARE(created.at(0).at(0).toString(), passphrase);
    QCOMPARE(restored.size(), 0);
}

void WelcomePageTest::restoreSendsTextAndOverwrite_data() {
    QTest::addColumn<QString>("walletJson");
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("empty, no overwrite") << QString() << false;
    // The line breaks and blanks around the JSON have to arrive unchanged, and the next row shows
    // that the page does not check the text for being JSON.
    QTest::newRow("text with surrounding space, overwrite")
        << "\n  {\"version\": 1}\n\n" << true;
    QTest::newRow("not JSON at all") << "hello" << false;
}

void WelcomePageTest::restoreSendsTextAndOverwrite() {
    QFETCH(QString, walletJson);
    QFETCH(bool, overwrite);
    WelcomePage page;
    WelcomeControls c(page);
    QVERIFY(c.complete());
    // A wallet that exists must not stop a restore.
    page.setWalletState(true, QStringLiteral("/w/wallet.json"));
    QSignalSpy created(&page, &WelcomePage::createWalletRequested);
    QSignalSpy restored(&page, &WelcomePage::restoreWalletRequested);

    c.restoreEdit->setPlainText(walletJson);
    c.overwrite->setChecked(overwrite);
    QTest::mouseClick(c.restore, Qt::LeftButton);

    QCOMPARE(restored.size(), 1);
    // The first index picks the emission, the second the argument: the text comes first, then the
    // overwrite flag.
    QCOMPARE(restored.at(0).at(0).toString(), walletJson);
    QCOMPARE(restored.at(0).at(1).toBool(), overwrite);
    QCOMPARE(created.size(), 0);
}

// Name and createFile together choose the case: a name with a file is a normal load, a name
// without one is a file that cannot be opened, and no name is a cancelled dialog.
void WelcomePageTest::loadingFileFillsRestoreEdit_data() {
    QTest::addColumn<QString>("fileName");  // empty: the dialog is cancelled
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("createFile");
    QTest::addColumn<QString>("expectedText");

    const QByteArray json = "{\n  \"version\": 1,\n  \"label\": \"\xe9\x92\xb1\xe5\x8c\x85\"\n}\n";
    QTest::newRow("UTF-8 wallet file") << "wallet.json" << json << true
                                       << QString::fromUtf8(json);
    // Each of the two invalid bytes turns into one U+FFFD, so a damaged file still loads and the
    // damage is visible in the edit.
    QTest::newRow("bytes that are not UTF-8")
        << "broken.json" << QByteArray("{\"a\":\"\xff\xfe\"}") << true
        << QStringLiteral(u"{\"a\":\"\uFFFD\uFFFD\"}");
    // The expected text is empty, not "typed before". Reading zero bytes is a success and must be
    // told apart from a failed open, which keeps the old text.
    QTest::newRow("empty file replaces the text") << "empty.json" << QByteArray() << true
                                                  << QString();
    QTest::newRow("dialog cancelled") << QString() << QByteArray() << false << "typed before";
    QTest::newRow("file cannot be opened") << "missing.json" << QByteArray() << false
                                           << "typed before";
}

void WelcomePageTest::loadingFileFillsRestoreEdit() {
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(bool, createFile);
    QFETCH(QString, expectedText);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // filePath() with an empty name would give the directory itself, so the cancelled dialog needs
    // its own empty path.
    const QString path = fileName.isEmpty() ? QString() : dir.filePath(fileName);
    if (createFile) {
        // The file lives in this inner block so that its destructor closes it, and the bytes are
        // on disk, before the page reads them.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }

    pagetest::RecordingDialogs dialogs;
    dialogs.fileAnswer = path;
    WelcomePage page;
    WelcomeControls c(page);
    QVERIFY(c.complete());
    c.restoreEdit->setPlainText(QStringLiteral("typed before"));
    // Built after the edit has been filled, so only what the load button causes is counted.
    pagetest::PageSignalSpies spies(&page);

    QTest::mouseClick(c.load, Qt::LeftButton);

    // One recorded call in every row, including the file that cannot be opened: no second dialog
    // follows the file dialog.
    QCOMPARE(dialogs.calls.size(), 1);
    QCOMPARE(dialogs.calls[0].kind, QStringLiteral("open"));
    QCOMPARE(dialogs.calls[0].title, QStringLiteral("Open wallet.json"));
    QCOMPARE(dialogs.calls[0].text, QString());
    QCOMPARE(dialogs.calls[0].filter, QStringLiteral("JSON Files (*.json);;All Files (*)"));
    QCOMPARE(c.restoreEdit->toPlainText(), expectedText);
    // Loading only fills the edit; the user still presses "Restore Wallet".
    QCOMPARE(spies.fired(), QStringList());
}

void WelcomePageTest::languageSwitchKeepsStateAndTypedValues_data() {
    QTest::addColumn<bool>("exists");
    QTest::newRow("wallet exists") << true;
    QTest::newRow("no wallet") << false;
}

void WelcomePageTest::languageSwitchKeepsStateAndTypedValues() {
    QFETCH(bool, exists);
    WelcomePage page;
    WelcomeControls c(page);
    QVERIFY(c.complete());
    // The empty path brings in the fallback phrase, so both the sentence and the phrase put into
    // it have to be translated.
    page.setWalletState(exists, QString());
    c.passphrase->setText(QStringLiteral("secret"));
    c.restoreEdit->setPlainText(QStringLiteral("{\"typed\": true}"));
    c.overwrite->setChecked(true);
    pagetest::PageSignalSpies spies(&page);

    {
        // The guard holds Chinese for this block only. The English texts checked after the block
        // depend on it giving the earlier language back.
        pagetest::LanguageGuard chinese(QStringLiteral("zh_CN"));
        page.retranslate();

        QCOMPARE(passphraseFormLabel(page)->text(), QStringLiteral(u"口令"));
        QCOMPARE(c.passphrase->placeholderText(), QStringLiteral(u"口令"));
        const QString hint =
            exists ? translate(loadedSentence).arg(translate("the current wallet folder"))
                   : translate(QStringLiteral("Create and restore"));
        QCOMPARE(c.hint->text(), hint);
        // The expected hint above comes from translate() too, so a missing translation that fell
        // back to English would pass that comparison. This check catches it by requiring a text
        // that differs from the English one.
        QVERIFY2(c.hint->text() != (exists ? loadedSentence.arg("the current wallet folder")
                                           : QStringLiteral("Create and restore")),
                 "the hint has no Chinese wording");
        QCOMPARE(c.create->text(), exists ? translate("Wallet Already Exists")
                                          : translate("Create Wallet"));
        QCOMPARE(c.create->isEnabled(), !exists);
        QCOMPARE(c.passphrase->isEnabled(), !exists);
        QCOMPARE(c.restore->text(), translate("Restore Wallet"));
        QVERIFY(c.restore->text() != QStringLiteral("Restore Wallet"));
    }
    // Back in English, the page has to rebuild its texts from the wallet state it remembers, as
    // setWalletState() is not called again.
    page.retranslate();

    QCOMPARE(c.create->text(), exists ? QStringLiteral("Wallet Already Exists")
                                      : QStringLiteral("Create Wallet"));
    QCOMPARE(passphraseFormLabel(page)->text(), QStringLiteral("Passphrase"));
    QCOMPARE(c.create->isEnabled(), !exists);
    QCOMPARE(c.passphrase->text(), QStringLiteral("secret"));
    QCOMPARE(c.restoreEdit->toPlainText(), QStringLiteral("{\"typed\": true}"));
    QVERIFY(c.overwrite->isChecked());
    QCOMPARE(spies.fired(), QStringList());
}

void WelcomePageTest::everyControlIsNamedAndReachable_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Chinese") << "zh_CN";
}

void WelcomePageTest::everyControlIsNamedAndReachable() {
    QFETCH(QString, language);
    // Set before the page is built, so the constructor already runs in the row's language and
    // retranslate() then repeats the labelling.
    pagetest::LanguageGuard guard(language);
    WelcomePage page;
    page.retranslate();
    WelcomeControls c(page);
    QVERIFY(c.complete());

    QCOMPARE(pagetest::unnamedFocusableControls(&page), QStringList());
    QCOMPARE(pagetest::accessibleName(c.passphrase), translate("Passphrase"));
    QCOMPARE(pagetest::accessibleName(c.restoreEdit), translate("Paste wallet.json contents here"));
    // The walk starts at the passphrase edit and lists object names. No wallet state is set, so
    // the passphrase edit and the create button are enabled here.
    QCOMPARE(pagetest::tabOrder(&page, c.passphrase),
             QStringList({"welcomePassphraseEdit", "welcomeCreateButton", "welcomeLoadButton",
                          "welcomeRestoreEdit", "welcomeOverwriteCheck", "welcomeRestoreButton"}));
    // Tab leaves the restore edit instead of typing a tab into it.
    QVERIFY(c.restoreEdit->tabChangesFocus());
}

// Supplies main() with the application object that widgets need. The moc file has to be included
// below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(WelcomePageTest)
#include "welcome_page_test.moc"
