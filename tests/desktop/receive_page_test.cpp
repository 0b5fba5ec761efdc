// The Receive page: the address list and the details of the selected key,
// QR requests and late QR replies, clipboard copies, saving the service's
// PNG bytes, the create-address request and re-labelling in Chinese.
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "i18n/language.h"
#include "page_test_helpers.h"
#include "pages/receive_page.h"

using vltqt::ReceivePage;
using vltqt::translate;

namespace {

// Encodes a flat picture to PNG in memory, the form in which the page receives its image. The
// content is no real QR code; a single colour lets one pixel identify which picture is shown.
QByteArray pngOfSize(int width, int height, QColor colour = Qt::black) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    // The buffer writes straight into bytes, so the array holds the encoded file once save
    // returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Address, label and public key differ between the two keys, so a detail taken from the wrong one
// is noticed. The second has an empty label.
vltqt::Overview twoKeys() {
    return pagetest::overviewWithKeys({pagetest::key("default", "SsAddrOne", "02aa11"),
                                       pagetest::key("", "SsAddrTwo", "03bb22")});
}

// Holds plain pointers to widgets the page owns, looked up once by object name. Build it after the
// page and do not use it once the page is gone. A name that is not found leaves a null pointer, so
// check complete() before using the members.
struct ReceiveControls {
    QComboBox* selector;
    QLabel* qr;
    QLabel* publicKey;
    QLabel* uri;
    QPushButton* copyAddress;
    QPushButton* copyPublicKey;
    QPushButton* copyUri;
    QPushButton* saveQr;
    QLineEdit* label;
    QLineEdit* passphrase;
    QPushButton* create;

    explicit ReceiveControls(ReceivePage& p)
        : selector(p.findChild<QComboBox*>(QStringLiteral("receiveAddressSelector"))),
          qr(p.findChild<QLabel*>(QStringLiteral("receiveQrImage"))),
          publicKey(p.findChild<QLabel*>(QStringLiteral("receivePublicKeyValue"))),
          uri(p.findChild<QLabel*>(QStringLiteral("receiveUriValue"))),
          copyAddress(p.findChild<QPushButton*>(QStringLiteral("receiveCopyAddressButton"))),
          copyPublicKey(p.findChild<QPushButton*>(QStringLiteral("receiveCopyPublicKeyButton"))),
          copyUri(p.findChild<QPushButton*>(QStringLiteral("receiveCopyUriButton"))),
          saveQr(p.findChild<QPushButton*>(QStringLiteral("receiveSaveQrButton"))),
          label(p.findChild<QLineEdit*>(QStringLiteral("receiveLabelEdit"))),
          passphrase(p.findChild<QLineEdit*>(QStringLiteral("receivePassphraseEdit"))),
          create(p.findChild<QPushButton*>(QStringLiteral("receiveCreateAddressButton"))) {}

    bool complete() const {
        return selector && qr && publicKey && uri && copyAddress && copyPublicKey && copyUri &&
               saveQr && label && passphrase && create;
    }

    // Joins what the user sees with the data stored behind it, for example "default - SsAddrOne =>
    // SsAddrOne". The part after the arrow is the bare address, which does not have to be parsed
    // out of the visible text.
    QStringList entries() const {
        QStringList out;
        for (int i = 0; i < selector->count(); ++i) {
            out << selector->itemText(i) + QStringLiteral(" => ") +
                       selector->itemData(i).toString();
        }
        return out;
    }

    // A label without a picture returns a null pixmap, so this is false before the first image and
    // after one that could not be decoded.
    bool showsPicture() const { return !qr->pixmap().isNull(); }
};

// Takes the first argument of each emission, the address, in the order emitted. Comparing the
// whole list also catches duplicate requests.
QStringList qrRequests(const QSignalSpy& spy) {
    QStringList out;
    for (const QList<QVariant>& call : spy) {
        out << call.at(0).toString();
    }
    return out;
}

}  // namespace

// Each test drives the page through its public calls and real clicks, then reads widgets, signals,
// the clipboard or recorded dialogs. No service runs here: a test answers a qrRequested signal
// itself by calling setQrImage.
class ReceivePageTest : public QObject {
    Q_OBJECT

private slots:
    void init();

    void overviewListsKeysAndRequestsFirstQr();
    void everyOverviewSelectsFirstAddressAgain();
    void choosingAddressFillsDetailsAndDropsLateReply();
    void qrPictureIsScaledToFit_data();
    void qrPictureIsScaledToFit();
    void walletWithoutKeysClearsDetails();
    void copyButtonsFillClipboard_data();
    void copyButtonsFillClipboard();
    void saveQrPng_data();
    void saveQrPng();
    void createAddressSendsFieldsAsTyped_data();
    void createAddressSendsFieldsAsTyped();
    void languageSwitchKeepsSelectionAndEmitsNothing();
    void everyControlIsNamedAndReachable_data();
    void everyControlIsNamedAndReachable();
};

// Runs before each test and each data row, so the English literals hold whatever language the
// previous one used.
void ReceivePageTest::init() { vltqt::setCurrentLanguage(QStringLiteral("en")); }

void ReceivePageTest::overviewListsKeysAndRequestsFirstQr() {
    ReceivePage page;
    ReceiveControls c(page);
    QVERIFY(c.complete());
    // The spy must exist before setOverview, which emits the request while it runs.
    QSignalSpy qr(&page, &ReceivePage::qrRequested);

    page.setOverview(twoKeys());

    // A key without a label still shows the separator before its address.
    QCOMPARE(c.entries(),
             QStringList({"default - SsAddrOne => SsAddrOne", " - SsAddrTwo => SsAddrTwo"}));
    QCOMPARE(c.selector->currentIndex(), 0);
    QCOMPARE(c.publicKey->text(), QStringLiteral("02aa11"));
    QCOMPARE(c.uri->text(), QStringLiteral("veltrium:SsAddrOne"));
    // Two entries were added but only the selected one asks for its picture. A request per added
    // entry would make this list longer.
    QCOMPARE(qrRequests(qr), QStringList({"SsAddrOne"}));
}

void ReceivePageTest::everyOverviewSelectsFirstAddressAgain() {
    ReceivePage page;
    ReceiveControls c(page);
    QVERIFY(c.complete());
    page.setOverview(twoKeys());
    // Moves away from the first entry, so that the return to index 0 below is a real change.
    c.selector->setCurrentIndex(1);
    QCOMPARE(c.uri->text(), QStringLiteral("veltrium:SsAddrTwo"));

    // Created only now, so the requests from the first overview and from the selection change are
    // not counted.
    QSignalSpy qr(&page, &ReceivePage::qrRequested);
    page.setOverview(twoKeys());

    QCOMPARE(c.selector->currentIndex(), 0);
    QCOMPARE(c.publicKey->text(), QStringLiteral("02aa11"));
    // The record is the same as before, yet its picture is requested again, and exactly once
    // although the list was refilled.
    QCOMPARE(qrRequests(qr), QStringList({"SsAddrOne"}));
}

// Replies carry the address they belong to, and the page accepts one only if it matches the
// current selection. The three colours show which reply is on screen: black for the first, red for
// the late one, blue for the right one.
void ReceivePageTest::choosingAddressFillsDetailsAndDropsLateReply() {
    ReceivePage page;
    ReceiveControls c(page);
    QVERIFY(c.complete());
    page.setOverview(twoKeys());
    page.setQrImage(QStringLiteral("SsAddrOne"), pngOfSize(240, 240));
    QVERIFY(c.showsPicture());
    // Kept as an image so that later comparisons are by pixels and not by pixmap identity.
    const QImage first = c.qr->pixmap().toImage();

    QSignalSpy qr(&page, &ReceivePage::qrRequested);
    c.selector->setCurrentIndex(1);
    QCOMPARE(c.publicKey->text(), QStringLiteral("03bb22"));
    QCOMPARE(c.uri->text(), QStringLiteral("veltrium:SsAddrTwo"));
    QCOMPARE(qrRequests(qr), QStringList({"SsAddrTwo"}));
    // The old picture stays until the new one arrives.
    QCOMPARE(c.qr->pixmap().toImage(), first);

    // A reply for the address left behind must not replace the picture.
    page.setQrImage(QStringLiteral("SsAddrOne"), pngOfSize(240, 240, Qt::red));
    QCOMPARE(c.qr->pixmap().toImage(), first);

    page.setQrImage(QStringLiteral("SsAddrTwo"), pngOfSize(240, 240, Qt::blue));
    // The picture is flat and 156 pixels wide after scaling, so one pixel inside it is enough.
    QCOMPARE(c.qr->pixmap().toImage().pixelColor(10, 10), QColor(Qt::blue));
}

// Pictures are fitted into a 156 by 156 square with their aspect kept. 240 by 120 is scaled by 156
// / 240 = 0.65 to 156 by 78, and 78 by 78 is doubled. A default QSize is invalid and stands for no
// picture.
void ReceivePageTest::qrPictureIsScaledToFit_data() {
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("service size") << pngOfSize(240, 240) << QSize(156, 156);
    QTest::newRow("wide image keeps its aspect") << pngOfSize(240, 120) << QSize(156, 78);
    QTest::newRow("small image") << pngOfSize(78, 78) << QSize(156, 156);
    QTest::newRow("bytes that are not a PNG") << QByteArray("not a png") << QSize();
}

void ReceivePageTest::qrPictureIsScaledToFit() {
    QFETCH(QByteArray, png);
    QFETCH(QSize, shown);
    ReceivePage page;
    ReceiveControls c(page);
    QVERIFY(c.complete());
    page.setOverview(twoKeys());
    // A good picture is shown first, so the row with undecodable bytes proves that they clear the
    // old picture rather than leave it standing.
    page.setQrImage(QStringLiteral("SsAddrOne"), pngOfSize(240, 240));

    page.setQrImage(QStringLiteral("SsAddrOne"), png);

    QCOMPARE(c.qr->pixmap().isNull(), !shown.isValid());
    if (shown.isValid()) {
        QCOMPARE(c.qr->pixmap().size(), shown);
    }
}

// Losing the keys empties the list and the texts and requests nothing, since there is no address
// to ask for. The last picture stays on the label, but it can no longer be saved.
void ReceivePageTest::walletWithoutKeysClearsDetails() {
    // Declared before the page, so it is destroyed after it and stays installed for the page's
    // whole life.
    pagetest::RecordingDialogs dialogs;
    ReceivePage page;
    ReceiveControls c(page);
    QVERIFY(c.complete());
    page.setOverview(twoKeys());
    page.setQrImage(QStringLiteral("SsAddrOne"), pngOfSize(240, 240));

    QSignalSpy qr(&page, &ReceivePage::qrRequested);
    page.setOverview(pagetest::overviewWithKeys({}));

    QCOMPARE(c.selector->count(), 0);
    QCOMPARE(c.publicKey->text(), QString());
    QCOMPARE(c.uri->text(), QString());
    QCOMPARE(qr.size(), 0);
    QVERIFY(c.showsPicture());

    QTest::mouseClick(c.saveQr, Qt::LeftButton);
    // The count is checked before the first entry is read. One information box and no file dialog
    // means the refusal comes before a file name is asked for.
    QCOMPARE(dialogs.calls.size(), 1);
    QCOMPARE(dialogs.calls[0].kind, QStringLiteral("information"));
}

void ReceivePageTest::copyButtonsFillClipboard_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("withKeys");
    QTest::addColumn<QString>("clipboard");

    // The same text is put on the clipboard before each click. Rows that expect it check that a
    // button with nothing to copy leaves the clipboard alone instead of emptying it.
    const QString untouched = QStringLiteral("left by another program");
    QTest::newRow("address") << "receiveCopyAddressButton" << true << "SsAddrTwo";
    QTest::newRow("public key") << "receiveCopyPublicKeyButton" << true << "03bb22";
    QTest::newRow("URI") << "receiveCopyUriButton" << true << "veltrium:SsAddrTwo";
    QTest::newRow("address, no keys") << "receiveCopyAddressButton" << false << untouched;
    QTest::newRow("public key, no keys") << "receiveCopyPublicKeyButton" << false << untouched;
    QTest::newRow("URI, no keys") << "receiveCopyUriButton" << false << untouched;
}

void ReceivePageTest::copyButtonsFillClipboard() {
    QFETCH(QString, button);
    QFETCH(bool, withKeys);
    QFETCH(QString, clipboard);

    ReceivePage page;
    ReceiveControls c(page);
    QVERIFY(c.complete());
    page.setOverview(withKeys ? twoKeys() : pagetest::overviewWithKeys({}));
    // Selects the second key, so a button that copied the first one regardless of the selection
    // would fail.
    if (withKeys) {
        c.selector->setCurrentIndex(1);
    }
    // Set after the page is prepared, so the final text can differ only through the click.
    QGuiApplication::clipboard()->setText(QStringLiteral("left by another program"));

    auto* target = page.findChild<QPushButton*>(button);
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton);

    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
}

void ReceivePageTest::saveQrPng_data() {
    QTest::addColumn<QByteArray>("png");          // empty: no image arrived
    QTest::addColumn<bool>("chooseOtherAddress");  // after the image arrived
    QTest::addColumn<QString>("answer");           // "cancel", "file" or "missing-dir"
    QTest::addColumn<QStringList>("dialogKinds");
    QTest::addColumn<bool>("written");

    const QByteArray png = pngOfSize(240, 240);
    QTest::newRow("no image yet") << QByteArray() << false << "file"
                                  << QStringList({"information"}) << false;
    // The held image belongs to SsAddrOne while SsAddrTwo is selected. Saving it would put the
    // wrong code under the new address, so the page must answer as if there were no image.
    QTest::newRow("image of the address left behind")
        << png << true << "file" << QStringList({"information"}) << false;
    QTest::newRow("dialog cancelled") << png << false << "cancel" << QStringList({"save"})
                                      << false;
    QTest::newRow("written as received") << png << false << "file" << QStringList({"save"})
                                         << true;
    // The length counts the leading byte and the 14 characters after it. The row expects a
    // successful save although no picture can be shown, so saving has to use the received bytes
    // and not the decoded pixmap.
    QTest::newRow("undecodable bytes written unchanged")
        << QByteArray("\x89PNG but broken", 15) << false << "file" << QStringList({"save"})
        << true;
    QTest::newRow("folder does not exist")
        << png << false << "missing-dir" << QStringList({"save", "warning"}) << false;
}

void ReceivePageTest::saveQrPng() {
    QFETCH(QByteArray, png);
    QFETCH(bool, chooseOtherAddress);
    QFETCH(QString, answer);
    QFETCH(QStringList, dialogKinds);
    QFETCH(bool, written);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The missing folder is inside the temporary directory, so opening the file for writing fails
    // without depending on permissions.
    const QString path = answer == QLatin1String("missing-dir")
                             ? dir.filePath(QStringLiteral("no-such-folder/qr.png"))
                             : dir.filePath(QStringLiteral("qr.png"));
    if (answer != QLatin1String("cancel")) {
        // The file closes at the end of this block, so the old text is on disk before the page
        // writes. At 60 characters it is longer than the 15 broken bytes, and a save that did not
        // truncate would leave its tail behind.
        QFile stale(dir.filePath(QStringLiteral("qr.png")));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("an older and much longer file that must be replaced entirely");
    }

    pagetest::RecordingDialogs dialogs;
    // An empty file name is how the dialog reports a cancel, which must end the save without a
    // warning.
    dialogs.fileAnswer = answer == QLatin1String("cancel") ? QString() : path;
    ReceivePage page;
    ReceiveControls c(page);
    QVERIFY(c.complete());
    page.setOverview(twoKeys());
    if (!png.isEmpty()) {
        page.setQrImage(QStringLiteral("SsAddrOne"), png);
    }
    // Comes after the image has arrived. In the other order the image would be dropped as a late
    // reply, and the row would only repeat the case of no image.
    if (chooseOtherAddress) {
        c.selector->setCurrentIndex(1);
    }

    QTest::mouseClick(c.saveQr, Qt::LeftButton);

    QStringList kinds;
    for (const auto& call : dialogs.calls) {
        kinds << call.kind;
        QCOMPARE(call.title, call.kind == QLatin1String("save") ? QStringLiteral("Save Receive QR")
                                                                : QStringLiteral("Veltrium Wallet"));
    }
    // Compares the kinds in order, so a failed write must show the file dialog first and the
    // warning second. It also leaves "warning" as the only kind the last branch below can meet.
    QCOMPARE(kinds, dialogKinds);
    for (const auto& call : dialogs.calls) {
        if (call.kind == QLatin1String("save")) {
            // The proposed name is the selected address with .png, placed in the current
            // directory. Rows that get as far as the dialog still have SsAddrOne selected.
            QCOMPARE(call.text, QDir::current().filePath(QStringLiteral("SsAddrOne.png")));
            QCOMPARE(call.filter, QStringLiteral("PNG Files (*.png)"));
        } else if (call.kind == QLatin1String("information")) {
            QCOMPARE(call.text,
                     QStringLiteral("No QR image is available yet for the selected address."));
        } else {
            QCOMPARE(call.text, QStringLiteral("Could not write QR image to %1").arg(path));
        }
    }
    if (written) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Byte for byte equal to what was received, so decoding and encoding again is ruled out
        // even where the picture would look the same.
        QCOMPARE(file.readAll(), png);
    }
}

// Empty fields are still sent, leaving the decision about them to the receiver. Blanks at the ends
// must survive, because trimming a passphrase would turn it into a different one.
void ReceivePageTest::createAddressSendsFieldsAsTyped_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("passphrase");
    QTest::newRow("both empty") << QString() << QString();
    QTest::newRow("blanks kept") << "  savings " << " pass phrase ";
}

void ReceivePageTest::createAddressSendsFieldsAsTyped() {
    QFETCH(QString, label);
    QFETCH(QString, passphrase);
    ReceivePage page;
    ReceiveControls c(page);
    QVERIFY(c.complete());
    QSignalSpy created(&page, &ReceivePage::createAddressRequested);

    c.label->setText(label);
    c.passphrase->setText(passphrase);
    QTest::mouseClick(c.create, Qt::LeftButton);

    // One click, one request. The arguments are the label and then the passphrase; both are
    // strings, so a swap would compile and only show up here.
    QCOMPARE(created.size(), 1);
    QCOMPARE(created.at(0).at(0).toString(), label);
    QCOMPARE(created.at(0).at(1).toString(), passphrase);
    // Errors are reported by the window; the fields stay for a retry.
    QCOMPARE(c.label->text(), label);
    QCOMPARE(c.passphrase->text(), passphrase);
}

void ReceivePageTest::languageSwitchKeepsSelectionAndEmitsNothing() {
    ReceivePage page;
    ReceiveControls c(page);
    QVERIFY(c.complete());
    page.setOverview(twoKeys());
    c.selector->setCurrentIndex(1);
    c.label->setText(QStringLiteral("typed label"));
    c.passphrase->setText(QStringLiteral("typed secret"));
    // Attached after the setup, because setOverview and the selection change both emit
    // qrRequested.
    pagetest::PageSignalSpies spies(&page);
    // Confirms that the spies cover the signals declared by the page. Otherwise the empty result
    // at the end could mean that nothing was watched. A new signal has to be added here.
    QCOMPARE(spies.names, QStringList({"createAddressRequested", "qrRequested"}));

    {
        pagetest::LanguageGuard chinese(QStringLiteral("zh_CN"));
        page.retranslate();

        QStringList titles;
        for (auto* group : page.findChildren<QGroupBox*>()) {
            titles << group->title();
        }
        QCOMPARE(titles, QStringList({QStringLiteral(u"收款"), translate("Create New Address")}));
        QCOMPARE(c.passphrase->placeholderText(), QStringLiteral(u"口令"));
        QCOMPARE(c.copyUri->text(), translate("Copy URI"));
        // Shows that a translation exists, which the comparison above cannot do if translate
        // returns its key unchanged.
        QVERIFY(c.copyUri->text() != QStringLiteral("Copy URI"));
        QCOMPARE(c.saveQr->text(), translate("Save QR PNG"));
        QCOMPARE(c.create->text(), translate("Create Address"));
    }
    page.retranslate();

    QCOMPARE(c.copyUri->text(), QStringLiteral("Copy URI"));
    // Had the entries been rebuilt without restoring the choice, the index would be back at 0 and
    // the URI would name SsAddrOne.
    QCOMPARE(c.selector->currentIndex(), 1);
    QCOMPARE(c.uri->text(), QStringLiteral("veltrium:SsAddrTwo"));
    QCOMPARE(c.label->text(), QStringLiteral("typed label"));
    QCOMPARE(c.passphrase->text(), QStringLiteral("typed secret"));
    // Covers both relabellings. A qrRequested here would mean that changing the language fetched
    // the same picture again.
    QCOMPARE(spies.fired(), QStringList());
}

void ReceivePageTest::everyControlIsNamedAndReachable_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("withKeys");
    QTest::newRow("English") << "en" << true;
    QTest::newRow("Chinese") << "zh_CN" << true;
    QTest::newRow("English, no keys yet") << "en" << false;
    QTest::newRow("Chinese, no keys yet") << "zh_CN" << false;
}

void ReceivePageTest::everyControlIsNamedAndReachable() {
    QFETCH(QString, language);
    QFETCH(bool, withKeys);
    pagetest::LanguageGuard guard(language);
    ReceivePage page;
    ReceiveControls c(page);
    QVERIFY(c.complete());
    // Without keys the selector is empty and the detail texts are blank, so names that came from
    // their content would be missing.
    page.setOverview(withKeys ? twoKeys() : pagetest::overviewWithKeys({}));
    page.retranslate();

    QCOMPARE(pagetest::unnamedFocusableControls(&page), QStringList());
    QCOMPARE(pagetest::accessibleName(c.qr), translate("Receive QR"));
    // The selector and the public key are looked up through their label relation, because their
    // own text is the current value and does not say what it is.
    QCOMPARE(pagetest::accessibleLabel(c.selector), translate("Address"));
    QCOMPARE(pagetest::accessibleLabel(c.publicKey), translate("Public Key"));
    QCOMPARE(pagetest::accessibleName(c.label), translate("Label"));
    QCOMPARE(pagetest::accessibleName(c.passphrase), translate("Passphrase"));
    // The same eight stops are expected with and without keys. Disabled controls are left out of
    // the order, so the copy and save buttons must stay enabled even when there is nothing to copy
    // or save.
    QCOMPARE(pagetest::tabOrder(&page, c.selector),
             QStringList({"receiveAddressSelector", "receiveCopyAddressButton",
                          "receiveCopyPublicKeyButton", "receiveCopyUriButton",
                          "receiveSaveQrButton", "receiveLabelEdit", "receivePassphraseEdit",
                          "receiveCreateAddressButton"}));
}

// Provides main and the application object, which the clipboard and the widgets need. The moc
// output follows because the test class is declared in this .cpp.
QTEST_MAIN(ReceivePageTest)
#include "receive_page_test.moc"
