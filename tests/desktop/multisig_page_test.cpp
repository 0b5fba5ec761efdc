// Multisig page: the local signer export and its copy, save and "use in
// preview" actions, the preview request split exactly as typed, the shown
// result with its copy and save actions (also before any preview), files
// written exactly and unwritable paths reported, re-labelling that keeps
// values and emits nothing, and the accessible names and tab order.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include "core/records.h"
#include "i18n/language.h"
#include "page_test_helpers.h"
#include "pages/multisig_page.h"

using pagetest::accessibleName;
using pagetest::key;
using pagetest::overviewWithKeys;
using pagetest::RecordingDialogs;
using vltqt::KeySummary;
using vltqt::MultiSigPreviewResult;
using vltqt::MultisigPage;
using vltqt::translate;

// QTest passes a key list through a data column by way of the meta-type system, so the type is
// declared here. The macro has to stand outside any namespace and ahead of the first addColumn or
// QFETCH that uses the type.
Q_DECLARE_METATYPE(QList<vltqt::KeySummary>)

namespace {

// Expected text of "Copy Scripts" while no result is set: the keys stay, each with nothing after
// the equals sign, and the last line still ends in a line feed. The layout matches kResultText, so
// a change of key order or line ending has to be made in both.
const QString kNoPreviewText = "address=\nscript_hash=\nredeem_script=\np2sh_script=\n";

// Builds numbered keys whose parts differ from each other and from key to key, so a swapped column
// or order shows up. For i = 2 the entry is signer2, VAddr2, 022ab.
QList<KeySummary> fiveKeys() {
    QList<KeySummary> keys;
    for (int i = 1; i <= 5; ++i) {
        keys << key(QString("signer%1").arg(i), QString("VAddr%1").arg(i), QString("02%1ab").arg(i));
    }
    return keys;
}

// The texts are short and differ per field, so a label filled from the wrong field fails its
// comparison. They need not form a working script, because the tests treat them as plain text to
// be shown, copied and saved.
MultiSigPreviewResult sampleResult() {
    MultiSigPreviewResult result;
    result.required = 3;
    result.participants = 5;
    result.pubkeys = {"021", "022", "023", "024", "025"};
    result.address = "VMultiAddr";
    result.script_hash = "aabbcc";
    result.redeem_script = "5321ae";
    result.p2sh_script = "a914aabbcc87";
    return result;
}

// Text form of sampleResult(). Both the clipboard test and the saved-file test compare against it,
// which holds "Copy Scripts" and "Save Result" to the same output down to the final line feed.
const QString kResultText = "address=VMultiAddr\nscript_hash=aabbcc\nredeem_script=5321ae\np2sh_script=a914aabbcc87\n";

// Looks the button up by object name, not by caption, so it still finds it after a language
// switch. findChild returns null for an unknown name; buttonsKeepNamesAcrossLanguages checks for
// that.
QPushButton* button(MultisigPage& page, const char* objectName) {
    return page.findChild<QPushButton*>(objectName);
}
QPlainTextEdit* exportView(MultisigPage& page) { return page.findChild<QPlainTextEdit*>("multisigExportView"); }
QPlainTextEdit* pubKeysField(MultisigPage& page) { return page.findChild<QPlainTextEdit*>("multisigPublicKeys"); }
QSpinBox* requiredField(MultisigPage& page) { return page.findChild<QSpinBox*>("multisigRequired"); }
QLabel* value(MultisigPage& page, const char* objectName) { return page.findChild<QLabel*>(objectName); }

// Returns a marker instead of empty bytes when the file cannot be opened, so a missing file is not
// mistaken for an empty one. The file is opened without text mode, which keeps line endings as
// they are on disk.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
    return file.readAll();
}

}  // namespace

// QTest runs the private slots as tests, and a slot ending in _data supplies the rows for the slot
// of the same name without that ending. Each test builds its own page, so what carries over
// between tests is the process-wide state: the current language and the clipboard. Tests that read
// the clipboard therefore fill it first, and RecordingDialogs keeps the dialogs a page opens in
// calls, in order, for checking.
class MultisigPageTest : public QObject {
    Q_OBJECT

private slots:
    // QTest calls this after each test function and each data row, also after a failed one.
    // Without it a zh_CN row would leave later tests in Chinese, and those comparing English
    // literals, such as the save dialog captions, would fail.
    void cleanup() { vltqt::setCurrentLanguage("en"); }

    // Checks a page that has had neither setOverview nor setPreviewResult called on it.
    void initialForm() {
        MultisigPage page;
        QSpinBox* required = requiredField(page);
        QCOMPARE(required->minimum(), 1);
        // QSpinBox clamps setValue to its range. The preview request rows use both ends, 1 and 16,
        // so a narrower range would change the number they expect in the signal.
        QCOMPARE(required->maximum(), 16);
        QCOMPARE(required->value(), 3);
        QCOMPARE(pubKeysField(page)->placeholderText(), QString("02...\n03...\n02..."));
        QVERIFY(exportView(page)->isReadOnly());
        QCOMPARE(exportView(page)->toPlainText(), QString());
        for (const char* name : {"multisigAddress", "multisigScriptHash", "multisigRedeemScript", "multisigP2shScript"}) {
            QCOMPARE(value(page, name)->text(), QString());
        }
        auto* hint = page.findChild<QLabel*>("multisigLocalHint");
        // QVERIFY leaves the test function on failure, so the style sheet is not read through a
        // null pointer.
        QVERIFY(hint != nullptr);
        QCOMPARE(hint->styleSheet(), QString("color: #475569;"));
    }

    // Each key gives one export line of label, address and public key, ended by a line feed. The
    // preview field gets the public keys alone, with line feeds between them and none at the end:
    // two keys give "03cc\n02dd".
    void localKeysFillExportAndPreviewField_data() {
        QTest::addColumn<QList<KeySummary>>("keys");
        QTest::addColumn<QString>("exportText");
        QTest::addColumn<QString>("pubKeys");
        QTest::newRow("five-keys") << fiveKeys()
                                   << "signer1 VAddr1 021ab\nsigner2 VAddr2 022ab\nsigner3 VAddr3 023ab\n"
                                      "signer4 VAddr4 024ab\nsigner5 VAddr5 025ab\n"
                                   << "021ab\n022ab\n023ab\n024ab\n025ab";
        // A label may contain blanks, so the public key cannot be found by counting words in the
        // export line: the third word of "Cold Storage VCold 03cc" is VCold, not 03cc.
        QTest::newRow("two-word-label") << QList<KeySummary>{key("Cold Storage", "VCold", "03cc"), key("hot", "VHot", "02dd")}
                                        << "Cold Storage VCold 03cc\nhot VHot 02dd\n"
                                        << "03cc\n02dd";
        // The double blank must survive in the export, so labels are not tidied up on the way.
        QTest::newRow("label-with-double-blank") << QList<KeySummary>{key("a  b", "VAb", "02ee")}
                                                 << "a  b VAb 02ee\n"
                                                 << "02ee";
        // Without keys the button still acts: it clears the field, replacing the "typed before"
        // text.
        QTest::newRow("no-keys") << QList<KeySummary>{} << "" << "";
    }

    void localKeysFillExportAndPreviewField() {
        QFETCH(QList<KeySummary>, keys);
        QFETCH(QString, exportText);
        QFETCH(QString, pubKeys);
        MultisigPage page;
        // 5 differs from the starting value 3, so the last check would notice the button resetting
        // the required count as well as one deriving it from the number of keys.
        requiredField(page)->setValue(5);
        pubKeysField(page)->setPlainText("typed before");
        page.setOverview(overviewWithKeys(keys));
        QCOMPARE(exportView(page)->toPlainText(), exportText);

        button(page, "useLocalPubkeys")->click();
        QCOMPARE(pubKeysField(page)->toPlainText(), pubKeys);
        QCOMPARE(requiredField(page)->value(), 5);
    }

    void newOverviewReplacesExport() {
        MultisigPage page;
        page.setOverview(overviewWithKeys(fiveKeys()));
        // The second overview has fewer keys than the first, so lines that were appended or left
        // behind would show up in the comparison.
        page.setOverview(overviewWithKeys({key("only", "VOnly", "02ff")}));
        QCOMPARE(exportView(page)->toPlainText(), QString("only VOnly 02ff\n"));
    }

    void copyExportPutsWholeTextOnClipboard_data() {
        QTest::addColumn<QList<KeySummary>>("keys");
        QTest::addColumn<QString>("expected");
        QTest::newRow("keys") << QList<KeySummary>{key("Cold Storage", "VCold", "03cc")} << "Cold Storage VCold 03cc\n";
        // Also an empty export replaces whatever the clipboard held.
        QTest::newRow("empty") << QList<KeySummary>{} << "";
    }

    void copyExportPutsWholeTextOnClipboard() {
        QFETCH(QList<KeySummary>, keys);
        QFETCH(QString, expected);
        MultisigPage page;
        page.setOverview(overviewWithKeys(keys));
        // Puts known text on the clipboard first. Otherwise the empty row could pass on a
        // clipboard that was already empty, without the button having done anything.
        QGuiApplication::clipboard()->setText("previous clipboard");
        button(page, "copyExport")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    }

    // The field is split at each line feed, with no trimming and no dropping of empty parts, so n
    // line feeds give n + 1 entries.
    void previewRequestSplitsExactlyAsTyped_data() {
        QTest::addColumn<int>("required");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("three-keys") << 2 << "02aa\n03bb\n02cc" << QStringList{"02aa", "03bb", "02cc"};
        // Two line feeds give three entries, the last one empty. The page passes that on and
        // leaves judging it to the receiver of the signal.
        QTest::newRow("trailing-line-feed") << 3 << "02aa\n03bb\n" << QStringList{"02aa", "03bb", ""};
        QTest::newRow("blanks-kept") << 1 << " 02aa \n\t03bb" << QStringList{" 02aa ", "\t03bb"};
        // 16 required with three entries still produces a request, so the page does not compare
        // the count with the number of keys.
        QTest::newRow("empty-line-inside") << 16 << "02aa\n\n03bb" << QStringList{"02aa", "", "03bb"};
        // An empty field gives a list holding one empty string, not an empty list.
        QTest::newRow("empty-field") << 3 << "" << QStringList{""};
    }

    void previewRequestSplitsExactlyAsTyped() {
        QFETCH(int, required);
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        MultisigPage page;
        requiredField(page)->setValue(required);
        pubKeysField(page)->setPlainText(typed);
        // The spy is attached after the fields are filled, so the count of 1 belongs to the click
        // alone.
        QSignalSpy requested(&page, &MultisigPage::previewRequested);
        button(page, "previewMultisig")->click();
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.at(0).at(0).toInt(), required);
        QCOMPARE(requested.at(0).at(1).toStringList(), expected);
    }

    void previewResultIsShownNotRecomputed() {
        MultisigPage page;
        MultiSigPreviewResult result = sampleResult();
        result.required = 9;  // stored only, never shown or checked
        page.setPreviewResult(result);
        QCOMPARE(value(page, "multisigAddress")->text(), QString("VMultiAddr"));
        QCOMPARE(value(page, "multisigScriptHash")->text(), QString("aabbcc"));
        QCOMPARE(value(page, "multisigRedeemScript")->text(), QString("5321ae"));
        QCOMPARE(value(page, "multisigP2shScript")->text(), QString("a914aabbcc87"));
        // 3 is the starting value of the spin box. A page that copied the result's count into the
        // form would show 9 here.
        QCOMPARE(requiredField(page)->value(), 3);
    }

    void copyActionsFollowThePreview_data() {
        QTest::addColumn<bool>("hasPreview");
        QTest::addColumn<QString>("afterCopyAddress");
        QTest::addColumn<QString>("afterCopyScripts");
        // Before a preview "Copy Address" leaves the clipboard alone, while
        // "Copy Scripts" still copies the four keys with empty values.
        QTest::newRow("before-preview") << false << "previous clipboard" << kNoPreviewText;
        QTest::newRow("after-preview") << true << "VMultiAddr" << kResultText;
    }

    void copyActionsFollowThePreview() {
        QFETCH(bool, hasPreview);
        QFETCH(QString, afterCopyAddress);
        QFETCH(QString, afterCopyScripts);
        MultisigPage page;
        if (hasPreview) page.setPreviewResult(sampleResult());
        QGuiApplication::clipboard()->setText("previous clipboard");
        // "Copy Address" has to be pressed first: in the row without a preview the check is that
        // the old clipboard text is still there, and "Copy Scripts" would have replaced it.
        button(page, "copyAddress")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), afterCopyAddress);
        button(page, "copyScripts")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), afterCopyScripts);
    }

    void saveResultBeforePreviewOnlyInforms_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::newRow("en") << "en" << "Veltrium Wallet";
        QTest::newRow("zh_CN") << "zh_CN" << "Veltrium 钱包";
    }

    void saveResultBeforePreviewOnlyInforms() {
        QFETCH(QString, language);
        QFETCH(QString, title);
        RecordingDialogs dialogs;
        // A usable path is on offer, so a page that went on to ask for a file would be given one.
        // The checks below expect a single call, the information box, and so rule out a save
        // dialog.
        dialogs.fileAnswer = QDir::temp().filePath("never-written.txt");
        MultisigPage page;
        // The language is set before retranslate(), which then renews the page's texts in it.
        vltqt::setCurrentLanguage(language);
        page.retranslate();
        button(page, "saveResult")->click();
        QCOMPARE(dialogs.calls.size(), 1);
        QCOMPARE(dialogs.calls[0].kind, QString("information"));
        QCOMPARE(dialogs.calls[0].title, title);
        QCOMPARE(dialogs.calls[0].text, translate("Generate a multisig preview first."));
        // Comparing with translate() alone would also pass if the table held a different English
        // wording, so the English text is pinned literally here.
        if (language == "en") QCOMPARE(dialogs.calls[0].text, QString("Generate a multisig preview first."));
    }

    // The captions are English literals, so this test depends on cleanup() having put the language
    // back to English.
    void saveWritesExactFile_data() {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("proposedName");
        QTest::addColumn<QByteArray>("content");
        // The label mixes Chinese characters with a blank, and the expected content is UTF-8
        // bytes. Writing in another encoding would fail the byte comparison.
        QTest::newRow("export") << "saveExport" << "Save Local Multisig Export" << "veltrium-local-pubkeys.txt"
                                << QString("冷 钱包 VCold 03cc\nhot VHot 02dd\n").toUtf8();
        QTest::newRow("result") << "saveResult" << "Save Multisig Preview" << "veltrium-multisig-preview.txt"
                                << kResultText.toUtf8();
    }

    void saveWritesExactFile() {
        QFETCH(QString, buttonName);
        QFETCH(QString, caption);
        QFETCH(QString, proposedName);
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("chosen.txt");
        {
            // A longer old file must be replaced, not overwritten in part.
            QFile old(path);
            // The block around this file object closes it before the page writes to the same path,
            // so the 4096 old bytes are on disk by then. Any that remained would follow the new
            // text and break the exact comparison.
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(4096, 'x'));
        }
        RecordingDialogs dialogs;
        dialogs.fileAnswer = path;
        MultisigPage page;
        page.setOverview(overviewWithKeys({key("冷 钱包", "VCold", "03cc"), key("hot", "VHot", "02dd")}));
        // Both the export and the result are filled for either row, so a button that saves the
        // other one's text is caught.
        page.setPreviewResult(sampleResult());

        button(page, qPrintable(buttonName))->click();
        // A successful save shows nothing after the file dialog, so one call is the whole
        // exchange.
        QCOMPARE(dialogs.calls.size(), 1);
        QCOMPARE(dialogs.calls[0].kind, QString("save"));
        QCOMPARE(dialogs.calls[0].title, caption);
        // For a save dialog the recorded text is the proposed path: the default file name inside
        // the current working directory.
        QCOMPARE(dialogs.calls[0].text, QDir::current().filePath(proposedName));
        QCOMPARE(dialogs.calls[0].filter, QString("Text Files (*.txt)"));
        QCOMPARE(readFile(path), content);
    }

    void saveCancelledWritesNothing_data() {
        QTest::addColumn<QString>("buttonName");
        QTest::newRow("export") << "saveExport";
        QTest::newRow("result") << "saveResult";
    }

    void saveCancelledWritesNothing() {
        QFETCH(QString, buttonName);
        QTemporaryDir dir;
        RecordingDialogs dialogs;  // answers with an empty path: cancelled
        MultisigPage page;
        page.setOverview(overviewWithKeys(fiveKeys()));
        page.setPreviewResult(sampleResult());
        button(page, qPrintable(buttonName))->click();
        // Cancelling ends the action quietly; an empty path treated as a failed write would add a
        // warning as a second call.
        QCOMPARE(dialogs.calls.size(), 1);
        QCOMPARE(dialogs.calls[0].kind, QString("save"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{});
    }

    void saveToUnwritablePathWarns_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        QTest::newRow("export-en") << "en" << "saveExport" << "Could not write signer export to %1" << "Veltrium Wallet";
        QTest::newRow("result-en") << "en" << "saveResult" << "Could not write multisig preview to %1" << "Veltrium Wallet";
        QTest::newRow("export-zh") << "zh_CN" << "saveExport" << "Could not write signer export to %1" << "Veltrium 钱包";
        QTest::newRow("result-zh") << "zh_CN" << "saveResult" << "Could not write multisig preview to %1" << "Veltrium 钱包";
    }

    void saveToUnwritablePathWarns() {
        QFETCH(QString, language);
        QFETCH(QString, buttonName);
        QFETCH(QString, message);
        QFETCH(QString, title);
        QTemporaryDir dir;
        // A file inside a folder that does not exist cannot be opened.
        const QString path = dir.filePath("missing-folder/out.txt");
        RecordingDialogs dialogs;
        dialogs.fileAnswer = path;
        MultisigPage page;
        page.setOverview(overviewWithKeys(fiveKeys()));
        page.setPreviewResult(sampleResult());
        vltqt::setCurrentLanguage(language);
        page.retranslate();
        button(page, qPrintable(buttonName))->click();
        // The first call is the save dialog that hands out the path, the second is the warning
        // about it.
        QCOMPARE(dialogs.calls.size(), 2);
        QCOMPARE(dialogs.calls[1].kind, QString("warning"));
        QCOMPARE(dialogs.calls[1].title, title);
        // `message` is the English pattern; the Chinese wording is the table's.
        QCOMPARE(dialogs.calls[1].text, translate(message).arg(path));
        // If the table had no Chinese entry and translate() gave back the English text, the
        // comparison above would still pass. This line makes sure the wording really changes.
        if (language == "zh_CN") QVERIFY(dialogs.calls[1].text != message.arg(path));
        // The page must not create the missing folder to make the save succeed.
        QVERIFY(!QFile::exists(path));
    }

    void languageSwitchKeepsValuesAndEmitsNothing() {
        MultisigPage page;
        page.setOverview(overviewWithKeys(fiveKeys()));
        page.setPreviewResult(sampleResult());
        requiredField(page)->setValue(4);
        // The leading blank and final line feed would be lost if the page trimmed or rebuilt the
        // text while switching language. The 4 set above likewise differs from the starting value
        // 3.
        pubKeysField(page)->setPlainText(" 02aa\n03bb\n");
        // Created after the form is filled, so the edits above do not count as signals fired by
        // the language switch.
        pagetest::PageSignalSpies spies(&page);
        // Confirms that the spies watch the page's signal; with nothing watched, the empty fired()
        // list at the end would prove nothing. A new signal on the page has to be added to this
        // list.
        QCOMPARE(spies.names, QStringList{"previewRequested"});

        vltqt::setCurrentLanguage("zh_CN");
        page.retranslate();
        QCOMPARE(value(page, "multisigAddress")->text(), QString("VMultiAddr"));
        QCOMPARE(value(page, "multisigP2shScript")->text(), QString("a914aabbcc87"));
        QCOMPARE(requiredField(page)->value(), 4);
        QCOMPARE(pubKeysField(page)->toPlainText(), QString(" 02aa\n03bb\n"));
        QCOMPARE(pubKeysField(page)->placeholderText(), QString("02...\n03...\n02..."));
        // Five keys give five lines, each ended by a line feed, so the export is neither cleared
        // nor doubled by retranslate().
        QCOMPARE(exportView(page)->toPlainText().count('\n'), 5);
        QStringList titles;
        for (QGroupBox* group : page.findChildren<QGroupBox*>()) titles << group->title();
        // The second title is a fixed text and does not follow the form: Required is 4 at this
        // point and the title still says 3-of-5. The list also fixes the order of the two groups.
        QCOMPARE(titles, (QStringList{translate("Local Signer Export"), translate("3-of-5 Preview")}));
        QVERIFY(titles[0] != "Local Signer Export");

        vltqt::setCurrentLanguage("en");
        page.retranslate();
        QCOMPARE(value(page, "multisigAddress")->text(), QString("VMultiAddr"));
        // Covers both switches, to Chinese and back to English, since the spies have been
        // listening since before the first one.
        QCOMPARE(spies.fired(), QStringList{});
    }

    void buttonsKeepNamesAcrossLanguages_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("zh_CN") << "zh_CN";
    }

    void buttonsKeepNamesAcrossLanguages() {
        QFETCH(QString, language);
        MultisigPage page;
        vltqt::setCurrentLanguage(language);
        page.retranslate();
        // Pairs each object name with its English caption, which is also the key for translate().
        // A renamed button or caption has to be changed here too.
        const QList<QPair<const char*, QString>> buttons = {
            {"copyExport", "Copy Export"},
            {"saveExport", "Save Export"},
            {"useLocalPubkeys", "Use Local Pubkeys In Preview"},
            {"previewMultisig", "Preview Multisig Address"},
            {"copyAddress", "Copy Address"},
            {"copyScripts", "Copy Scripts"},
            {"saveResult", "Save Result"},
        };
        // The count makes a button added to the page fail the test until it has an entry in the
        // list above.
        QCOMPARE(page.findChildren<QPushButton*>().size(), buttons.size());
        for (const auto& [name, english] : buttons) {
            QPushButton* b = button(page, name);
            QVERIFY2(b != nullptr, name);
            QCOMPARE(b->text(), translate(english));
        }
        // Shows that the captions really change in Chinese; the loop would also pass if
        // translate() returned the English text unchanged.
        if (language == "zh_CN") QVERIFY(button(page, "saveResult")->text() != "Save Result");
    }

    void tabLeavesThePublicKeysField() {
        MultisigPage page;
        page.show();
        // Keyboard focus moves only within an active window, so the test waits for activation
        // before it sets focus and sends the key.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QPlainTextEdit* keys = pubKeysField(page);
        keys->setPlainText("02aa");
        keys->setFocus(Qt::TabFocusReason);
        QTest::keyClick(keys, Qt::Key_Tab);
        // A key list never holds a tab, so Tab moves on instead of typing one.
        QCOMPARE(keys->toPlainText(), QString("02aa"));
        // Leaving the field is not enough: focus must land on the button that uses the keys, as in
        // the full order checked by controlsHaveNamesAndKeyboardOrder.
        QCOMPARE(QApplication::focusWidget(), button(page, "previewMultisig"));
    }

    void controlsHaveNamesAndKeyboardOrder_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("zh_CN") << "zh_CN";
    }

    void controlsHaveNamesAndKeyboardOrder() {
        QFETCH(QString, language);
        MultisigPage page;
        // The result is set before the language switch, so the description checked at the end must
        // also survive retranslate().
        page.setPreviewResult(sampleResult());
        vltqt::setCurrentLanguage(language);
        page.retranslate();

        // The walk starts at the export view, which is read-only but still takes focus so its text
        // can be reached by keyboard. The names are object names, so both languages share one
        // expected order.
        QCOMPARE(pagetest::tabOrder(&page, exportView(page)),
                 (QStringList{"multisigExportView", "copyExport", "saveExport", "useLocalPubkeys",
                              "multisigRequired", "multisigPublicKeys", "previewMultisig", "copyAddress",
                              "copyScripts", "saveResult"}));
        QCOMPARE(pagetest::unnamedFocusableControls(&page), QStringList{});
        QCOMPARE(accessibleName(exportView(page)), translate("Local Signer Export"));
        QCOMPARE(accessibleName(requiredField(page)), translate("Required"));
        QCOMPARE(accessibleName(pubKeysField(page)), translate("Public Keys"));
        // Result values are announced under their row caption, with the value.
        QLabel* address = value(page, "multisigAddress");
        QCOMPARE(accessibleName(address), translate("Address"));
        // A label with its own accessible name no longer offers its text as the name, so the value
        // has to be given as the description to be announced at all.
        QCOMPARE(QAccessible::queryAccessibleInterface(address)->text(QAccessible::Description),
                 QString("VMultiAddr"));
    }
};

// Provides main() with a QApplication, which widgets need. The class is declared in a .cpp file,
// so the moc output is included after it to supply the code behind Q_OBJECT.
QTEST_MAIN(MultisigPageTest)
#include "multisig_page_test.moc"
