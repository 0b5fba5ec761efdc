// The Send page: what the confirmation names and what sendRequested
// carries, the required-field warning, "Use Max Spendable", the change list
// across new overviews and language switches, and accessibility.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "i18n/language.h"
#include "page_test_helpers.h"
#include "pages/send_page.h"

using vltqt::SendPage;
using vltqt::translate;

namespace {

// Finds the page's controls by object name, so the tests need no access to its private members.
// The pointers belong to the page, which therefore has to outlive this struct.
struct SendControls {
    QLabel* spendable;
    QLineEdit* destination;
    QLineEdit* amount;
    QLineEdit* fee;
    QComboBox* change;
    QLineEdit* passphrase;
    QPushButton* max;
    QPushButton* send;

    // findChild() returns null when no child has that name and type. Renaming a control in the
    // page thus shows up in complete() and not as a crash.
    explicit SendControls(SendPage& p)
        : spendable(p.findChild<QLabel*>(QStringLiteral("sendSpendableValue"))),
          destination(p.findChild<QLineEdit*>(QStringLiteral("sendDestinationEdit"))),
          amount(p.findChild<QLineEdit*>(QStringLiteral("sendAmountEdit"))),
          fee(p.findChild<QLineEdit*>(QStringLiteral("sendFeeEdit"))),
          change(p.findChild<QComboBox*>(QStringLiteral("sendChangeSelector"))),
          passphrase(p.findChild<QLineEdit*>(QStringLiteral("sendPassphraseEdit"))),
          max(p.findChild<QPushButton*>(QStringLiteral("sendMaxButton"))),
          send(p.findChild<QPushButton*>(QStringLiteral("sendTransactionButton"))) {}

    // To be verified before any pointer is used; QVERIFY leaves the test function on failure, so
    // the lines after it can dereference freely.
    bool complete() const {
        return spendable && destination && amount && fee && change && passphrase && max && send;
    }

    // Joins what the user sees with the data behind it, so one comparison covers both. The
    // automatic entry has no address and ends right after the arrow.
    QStringList changeEntries() const {
        QStringList out;
        for (int i = 0; i < change->count(); ++i) {
            out << change->itemText(i) + QStringLiteral(" => ") + change->itemData(i).toString();
        }
        return out;
    }
};

// Total is set to the same amount, so the balance has nothing in it that is not spendable.
vltqt::Overview walletWithSpendable(qint64 spendable, const QList<vltqt::KeySummary>& keys) {
    vltqt::Overview o = pagetest::overviewWithKeys(keys);
    o.balance.spendable = spendable;
    o.balance.total = spendable;
    return o;
}

vltqt::Overview twoKeys() {
    return walletWithSpendable(1250000000, {pagetest::key("default", "SsAddrOne", "02aa"),
                                            pagetest::key("", "SsAddrTwo", "03bb")});
}

}  // namespace

class SendPageTest : public QObject {
    Q_OBJECT

private slots:
    void init();

    void builtWithDefaults();
    void confirmedPaymentIsRequested_data();
    void confirmedPaymentIsRequested();
    void confirmationFollowsLanguage();
    void missingFieldsWarnAndSendNothing_data();
    void missingFieldsWarnAndSendNothing();
    void answeringNoSendsNothingAndKeepsFields();
    void useMaxSpendable_data();
    void useMaxSpendable();
    void changeSelectionAcrossOverviews_data();
    void changeSelectionAcrossOverviews();
    void languageSwitchKeepsStateAndEmitsNothing_data();
    void languageSwitchKeepsStateAndEmitsNothing();
    void everyControlIsNamedAndReachable_data();
    void everyControlIsNamedAndReachable();
};

// Qt Test calls this before every test function and again for each data row. The language is
// global state, and the literal English texts below hold only if each run starts in English.
void SendPageTest::init() { vltqt::setCurrentLanguage(QStringLiteral("en")); }

void SendPageTest::builtWithDefaults() {
    SendPage page;
    SendControls c(page);
    QVERIFY(c.complete());
    QCOMPARE(c.spendable->text(), QStringLiteral("Spendable balance will appear after wallet sync."));
    QCOMPARE(c.spendable->toolTip(),
             QStringLiteral(
                 "Coinbase rewards stay immature for a while before they become spendable."));
    QCOMPARE(c.destination->placeholderText(), QStringLiteral("P..."));
    QCOMPARE(c.amount->placeholderText(), QStringLiteral("0.10000000"));
    // The default fee is real text in the field and not just a placeholder, so a user who leaves
    // it alone sends "0.0001". Once the field is cleared, an empty fee is sent.
    QCOMPARE(c.fee->text(), QStringLiteral("0.0001"));
    QCOMPARE(c.fee->placeholderText(), QStringLiteral("0.0001"));
    QCOMPARE(c.passphrase->echoMode(), QLineEdit::Password);
    // Before any overview there are no addresses to offer, so the automatic entry is the only one.
    QCOMPARE(c.changeEntries(), QStringList({"Automatic wallet change address => "}));
    QCOMPARE(c.max->text(), QStringLiteral("Use Max Spendable"));
    QCOMPARE(c.send->text(), QStringLiteral("Send Transaction"));

    auto* hint = page.findChild<QGroupBox*>(QStringLiteral("sendHintBox"));
    QVERIFY(hint);
    QCOMPARE(hint->title(), QStringLiteral("Need a cleaner send flow?"));
    // The search starts at the box and not at the page, which also proves that the text sits
    // inside it.
    auto* hintText = hint->findChild<QLabel*>(QStringLiteral("sendHintText"));
    QVERIFY(hintText);
    QCOMPARE(hintText->styleSheet(), QStringLiteral("color: #475569;"));
    QVERIFY(hint->findChild<QLabel*>(QStringLiteral("sendHintTitle")));
}

void SendPageTest::confirmedPaymentIsRequested_data() {
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("fee");
    // Index into the list that twoKeys() produces, so 1 and 2 pick a wallet address and 0 leaves
    // the choice to the wallet.
    QTest::addColumn<int>("changeIndex");
    QTest::addColumn<QString>("passphrase");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QStringList>("emitted");  // to, amount, fee, change, passphrase

    // The question names 0.0001 so that the user knows what will be paid, but the signal carries
    // an empty fee and leaves the choice to the service.
    QTest::newRow("empty fee names the service default")
        << "PsDest" << "2.5" << "" << 0 << "pw"
        << "Send 2.5 VLT\n\nTo: PsDest\nFee: 0.0001 VLT\nChange: Automatic"
        << QStringList({"PsDest", "2.5", "", "", "pw"});
    // Blanks around the destination, amount and fee go away both in the question and in the
    // signal. Those in the passphrase must stay, since they are part of the secret. Trailing zeros
    // in the amount are kept too.
    QTest::newRow("blanks trimmed, passphrase as typed")
        << "  PsDest \t" << " 1.00000000 " << " 0.002 " << 0 << "  two words  "
        << "Send 1.00000000 VLT\n\nTo: PsDest\nFee: 0.002 VLT\nChange: Automatic"
        << QStringList({"PsDest", "1.00000000", "0.002", "", "  two words  "});
    // The signal carries the address stored behind the entry and not its visible text " -
    // SsAddrTwo". An empty passphrase doesn't hold up the request.
    QTest::newRow("wallet change address")
        << "PsDest" << "3" << "0.0001" << 2 << ""
        << "Send 3 VLT\n\nTo: PsDest\nFee: 0.0001 VLT\nChange: SsAddrTwo"
        << QStringList({"PsDest", "3", "0.0001", "SsAddrTwo", ""});
    // Typed text is never read as a placeholder of the pattern.
    QTest::newRow("placeholders in typed text stay")
        << "Ps%4" << "%2" << "%3" << 0 << "%1"
        << "Send %2 VLT\n\nTo: Ps%4\nFee: %3 VLT\nChange: Automatic"
        << QStringList({"Ps%4", "%2", "%3", "", "%1"});
    // The page only insists that something was entered. Judging whether it is a valid amount is
    // left to whoever handles the signal.
    QTest::newRow("amount is passed as typed, not checked")
        << "PsDest" << "lots" << "-1" << 1 << "pw"
        << "Send lots VLT\n\nTo: PsDest\nFee: -1 VLT\nChange: SsAddrOne"
        << QStringList({"PsDest", "lots", "-1", "SsAddrOne", "pw"});
}

void SendPageTest::confirmedPaymentIsRequested() {
    QFETCH(QString, destination);
    QFETCH(QString, amount);
    QFETCH(QString, fee);
    QFETCH(int, changeIndex);
    QFETCH(QString, passphrase);
    QFETCH(QString, confirmation);
    QFETCH(QStringList, emitted);

    // The recorder takes the place of the message boxes and answers yes, so the click runs through
    // without waiting for a user.
    pagetest::RecordingDialogs dialogs;
    dialogs.questionAnswer = true;
    SendPage page;
    SendControls c(page);
    QVERIFY(c.complete());
    // Has to come before the change index is set: until an overview arrives the list has only
    // entry 0, and indexes 1 and 2 would select nothing.
    page.setOverview(twoKeys());
    QSignalSpy sent(&page, &SendPage::sendRequested);

    c.destination->setText(destination);
    c.amount->setText(amount);
    c.fee->setText(fee);
    c.change->setCurrentIndex(changeIndex);
    c.passphrase->setText(passphrase);
    // The click is handled before this call returns, so the results can be checked at once without
    // an event loop.
    QTest::mouseClick(c.send, Qt::LeftButton);

    QCOMPARE(dialogs.calls.size(), 1);
    QCOMPARE(dialogs.calls[0].kind, QStringLiteral("question"));
    QCOMPARE(dialogs.calls[0].title, QStringLiteral("Confirm Transaction"));
    // In the row with "%2" as the amount, filling the pattern one value at a time would take that
    // text for a place still to be filled. The expected text has it unchanged.
    QCOMPARE(dialogs.calls[0].text, confirmation);
    QCOMPARE(sent.size(), 1);
    QStringList arguments;
    // The arguments are compared as one list, so their order and number count as well as their
    // values.
    for (const QVariant& argument : sent.at(0)) {
        arguments << argument.toString();
    }
    QCOMPARE(arguments, emitted);
}

void SendPageTest::confirmationFollowsLanguage() {
    // Set before the page is built, so its texts are Chinese from the start and no retranslate()
    // is needed.
    pagetest::LanguageGuard chinese(QStringLiteral("zh_CN"));
    pagetest::RecordingDialogs dialogs;
    SendPage page;
    SendControls c(page);
    QVERIFY(c.complete());
    c.destination->setText(QStringLiteral("PsDest"));
    c.amount->setText(QStringLiteral("2.5"));
    // With the fee cleared, the question has to fall back to the default of 0.0001 in this
    // language too.
    c.fee->clear();

    QTest::mouseClick(c.send, Qt::LeftButton);

    QCOMPARE(dialogs.calls.size(), 1);
    QCOMPARE(dialogs.calls[0].title, translate("Confirm Transaction"));
    QCOMPARE(dialogs.calls[0].text,
             QStringLiteral(u"发送 2.5 VLT\n\n目标：PsDest\n手续费：0.0001 VLT\n找零：") +
                 translate("Automatic"));
}

void SendPageTest::missingFieldsWarnAndSendNothing_data() {
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("amount");
    QTest::newRow("both empty") << "" << "";
    QTest::newRow("no destination") << "" << "1";
    // Since the fields are trimmed before use, blanks count as nothing entered. Checking the raw
    // text would let an empty destination through.
    QTest::newRow("destination of blanks") << "   \t" << "1";
    QTest::newRow("no amount") << "PsDest" << "";
    QTest::newRow("amount of blanks") << "PsDest" << "  ";
}

void SendPageTest::missingFieldsWarnAndSendNothing() {
    QFETCH(QString, destination);
    QFETCH(QString, amount);
    pagetest::RecordingDialogs dialogs;
    SendPage page;
    SendControls c(page);
    QVERIFY(c.complete());
    QSignalSpy sent(&page, &SendPage::sendRequested);

    c.destination->setText(destination);
    c.amount->setText(amount);
    QTest::mouseClick(c.send, Qt::LeftButton);

    // One warning is expected even when both fields are missing, and no question may come before
    // or after it.
    QCOMPARE(dialogs.calls.size(), 1);
    QCOMPARE(dialogs.calls[0].kind, QStringLiteral("warning"));
    QCOMPARE(dialogs.calls[0].title, QStringLiteral("Veltrium Wallet"));
    QCOMPARE(dialogs.calls[0].text, QStringLiteral("Destination and amount are required."));
    QCOMPARE(sent.size(), 0);
}

void SendPageTest::answeringNoSendsNothingAndKeepsFields() {
    pagetest::RecordingDialogs dialogs;
    // The answer that stands for the user backing out.
    dialogs.questionAnswer = false;
    SendPage page;
    SendControls c(page);
    QVERIFY(c.complete());
    page.setOverview(twoKeys());
    // Created after the overview is set, so only signals from the steps below are counted.
    pagetest::PageSignalSpies spies(&page);

    c.destination->setText(QStringLiteral(" PsDest "));
    c.amount->setText(QStringLiteral("2.5"));
    c.fee->setText(QStringLiteral("0.01"));
    c.change->setCurrentIndex(1);
    c.passphrase->setText(QStringLiteral("pw"));
    QTest::mouseClick(c.send, Qt::LeftButton);

    QCOMPARE(dialogs.calls.size(), 1);
    QCOMPARE(dialogs.calls[0].kind, QStringLiteral("question"));
    QCOMPARE(spies.fired(), QStringList());
    // The blanks are still there: trimming applies to the values taken from the fields, not to
    // what the user sees. A cancelled payment can be corrected and sent again without retyping.
    QCOMPARE(c.destination->text(), QStringLiteral(" PsDest "));
    QCOMPARE(c.amount->text(), QStringLiteral("2.5"));
    QCOMPARE(c.fee->text(), QStringLiteral("0.01"));
    QCOMPARE(c.change->currentIndex(), 1);
    QCOMPARE(c.passphrase->text(), QStringLiteral("pw"));
}

void SendPageTest::useMaxSpendable_data() {
    QTest::addColumn<bool>("withOverview");
    QTest::addColumn<qint64>("spendable");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("amount");

    // One VLT is 100,000,000 atoms, so 1250000000 atoms are 12.5. The text has eight decimals in
    // every case, which keeps the smallest unit visible: 5 atoms give 0.00000005.
    QTest::newRow("12.5 VLT") << true << qint64(1250000000) << "12.50000000 VLT" << "12.50000000";
    QTest::newRow("nothing spendable") << true << qint64(0) << "0.00000000 VLT" << "0.00000000";
    QTest::newRow("five atoms") << true << qint64(5) << "0.00000005 VLT" << "0.00000005";
    // No balance is known yet, so the button leaves the typed 7 alone. That differs from a known
    // balance of zero, where the amount does become 0.00000000.
    QTest::newRow("before the first overview")
        << false << qint64(0) << "Spendable balance will appear after wallet sync." << "7";
}

void SendPageTest::useMaxSpendable() {
    QFETCH(bool, withOverview);
    QFETCH(qint64, spendable);
    QFETCH(QString, label);
    QFETCH(QString, amount);
    SendPage page;
    SendControls c(page);
    QVERIFY(c.complete());
    if (withOverview) {
        page.setOverview(walletWithSpendable(spendable, {}));
    }
    // Text typed beforehand tells the two outcomes apart: the click either replaces the 7 or
    // leaves it.
    c.amount->setText(QStringLiteral("7"));
    c.fee->setText(QStringLiteral("0.5"));

    QTest::mouseClick(c.max, Qt::LeftButton);

    QCOMPARE(c.spendable->text(), label);
    QCOMPARE(c.amount->text(), amount);
    // The fee is the user's business; it is neither subtracted nor changed.
    QCOMPARE(c.fee->text(), QStringLiteral("0.5"));
}

void SendPageTest::changeSelectionAcrossOverviews_data() {
    QTest::addColumn<QList<vltqt::KeySummary>>("nextKeys");
    // The address expected behind the current entry; an empty one means that the selection fell
    // back to automatic.
    QTest::addColumn<QString>("selected");

    QTest::newRow("chosen address still there, moved")
        << QList<vltqt::KeySummary>({pagetest::key("new", "SsAddrNew", "02cc"),
                                     pagetest::key("", "SsAddrTwo", "03bb")})
        << "SsAddrTwo";
    // Falling back to automatic keeps change from going to an address the wallet no longer lists.
    QTest::newRow("chosen address gone")
        << QList<vltqt::KeySummary>({pagetest::key("default", "SsAddrOne", "02aa")}) << "";
    // Addresses are compared exactly. One that differs only in case is a different address, so it
    // must not inherit the selection.
    QTest::newRow("only the letter case matches")
        << QList<vltqt::KeySummary>({pagetest::key("", "ssaddrtwo", "03bb")}) << "";
    QTest::newRow("no keys left") << QList<vltqt::KeySummary>() << "";
}

void SendPageTest::changeSelectionAcrossOverviews() {
    QFETCH(QList<vltqt::KeySummary>, nextKeys);
    QFETCH(QString, selected);
    SendPage page;
    SendControls c(page);
    QVERIFY(c.complete());
    page.setOverview(twoKeys());
    QCOMPARE(c.changeEntries(),
             QStringList({"Automatic wallet change address => ", "default - SsAddrOne => SsAddrOne",
                          " - SsAddrTwo => SsAddrTwo"}));
    c.change->setCurrentIndex(2);
    // Starts after the user's own choice, so anything recorded comes from the new overview.
    pagetest::PageSignalSpies spies(&page);

    page.setOverview(walletWithSpendable(1, nextKeys));

    // One entry for each key plus the automatic one, which is there even when no keys are left.
    QCOMPARE(c.change->count(), nextKeys.size() + 1);
    QCOMPARE(c.change->currentData().toString(), selected);
    // Overviews arrive without the user doing anything, so refreshing the list must never look
    // like a request to send.
    QCOMPARE(spies.fired(), QStringList());
}

void SendPageTest::languageSwitchKeepsStateAndEmitsNothing_data() {
    QTest::addColumn<bool>("withOverview");
    QTest::newRow("after an overview") << true;
    QTest::newRow("before any overview") << false;
}

void SendPageTest::languageSwitchKeepsStateAndEmitsNothing() {
    QFETCH(bool, withOverview);
    SendPage page;
    SendControls c(page);
    QVERIFY(c.complete());
    if (withOverview) {
        page.setOverview(twoKeys());
        // Only possible with an overview. In the other row the selection stays at entry 0, which
        // is why the later checks depend on withOverview.
        c.change->setCurrentIndex(2);
    }
    c.destination->setText(QStringLiteral("PsDest"));
    c.amount->setText(QStringLiteral("1.5"));
    // An empty fee is a choice of its own, as it asks for the service's default. A language switch
    // that put "0.0001" back would change what is sent.
    c.fee->clear();
    c.passphrase->setText(QStringLiteral("pw"));
    const QString spendableBefore = c.spendable->text();
    pagetest::PageSignalSpies spies(&page);
    // Watches the list itself and not the page. Clearing and refilling it would move the current
    // index and tell its listeners, although the user's choice never changed.
    QSignalSpy changeSelection(c.change, &QComboBox::currentIndexChanged);

    {
        // The guard limits Chinese to this block; when it goes out of scope the earlier language
        // is back, and the retranslate() after the block returns the page to English.
        pagetest::LanguageGuard chinese(QStringLiteral("zh_CN"));
        page.retranslate();

        QCOMPARE(c.change->itemText(0), translate("Automatic wallet change address"));
        // If the text had no Chinese entry and translate() returned it unchanged, the check above
        // would pass in English. This one rules that out.
        QVERIFY(c.change->itemText(0) != QStringLiteral("Automatic wallet change address"));
        QCOMPARE(c.send->text(), translate("Send Transaction"));
        QCOMPARE(c.passphrase->placeholderText(), QStringLiteral(u"口令"));
        QCOMPARE(c.destination->placeholderText(), QStringLiteral("P..."));
        QCOMPARE(page.findChild<QGroupBox*>(QStringLiteral("sendHintBox"))->title(),
                 QStringLiteral(u"发送前先确认一下？"));
        // A known balance is a number and stays as it is, while the waiting text has to follow the
        // language.
        QCOMPARE(c.spendable->text(),
                 withOverview ? QStringLiteral("12.50000000 VLT")
                              : translate("Spendable balance will appear after wallet sync."));
        // The address and not just the index is compared while the list is in Chinese, so the data
        // behind the entry has to survive the new texts.
        QCOMPARE(c.change->currentData().toString(),
                 withOverview ? QStringLiteral("SsAddrTwo") : QString());
    }
    page.retranslate();

    // A round trip through the other language must leave no trace, neither in the texts nor in
    // what was typed and chosen.
    QCOMPARE(c.spendable->text(), spendableBefore);
    QCOMPARE(c.change->itemText(0), QStringLiteral("Automatic wallet change address"));
    QCOMPARE(c.change->currentIndex(), withOverview ? 2 : 0);
    QCOMPARE(c.destination->text(), QStringLiteral("PsDest"));
    QCOMPARE(c.amount->text(), QStringLiteral("1.5"));
    QCOMPARE(c.fee->text(), QString());
    QCOMPARE(c.passphrase->text(), QStringLiteral("pw"));
    // Confirms that the spies really watch the page's signal. Without it, the empty result on the
    // next line could mean that nothing was being observed.
    QCOMPARE(spies.names, QStringList({"sendRequested"}));
    QCOMPARE(spies.fired(), QStringList());
    QCOMPARE(changeSelection.size(), 0);
}

void SendPageTest::everyControlIsNamedAndReachable_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Chinese") << "zh_CN";
}

void SendPageTest::everyControlIsNamedAndReachable() {
    QFETCH(QString, language);
    pagetest::LanguageGuard guard(language);
    SendPage page;
    page.setOverview(twoKeys());
    // Names for assistive technology are translated as well, so they are checked after an overview
    // and a language pass have both gone over the controls, when an update could have lost them.
    page.retranslate();
    SendControls c(page);
    QVERIFY(c.complete());

    // Comparing with an empty list makes a failure print the controls that have no name.
    QCOMPARE(pagetest::unnamedFocusableControls(&page), QStringList());
    QCOMPARE(pagetest::accessibleName(c.destination), translate("Destination"));
    QCOMPARE(pagetest::accessibleName(c.amount), translate("Amount"));
    QCOMPARE(pagetest::accessibleName(c.fee), translate("Fee"));
    QCOMPARE(pagetest::accessibleName(c.passphrase), translate("Passphrase"));
    QCOMPARE(pagetest::accessibleLabel(c.change), translate("Change Address"));
    QCOMPARE(pagetest::accessibleLabel(c.spendable), translate("Spendable"));
    // Walks the keyboard order from the destination: the fields from top to bottom, then the two
    // buttons, with sending last. A control added to the page in the wrong order changes this
    // list.
    QCOMPARE(pagetest::tabOrder(&page, c.destination),
             QStringList({"sendDestinationEdit", "sendAmountEdit", "sendFeeEdit",
                          "sendChangeSelector", "sendPassphraseEdit", "sendMaxButton",
                          "sendTransactionButton"}));
}

// Widgets need a full GUI application, unlike the record tests, which get by with a core one.
QTEST_MAIN(SendPageTest)
#include "send_page_test.moc"
