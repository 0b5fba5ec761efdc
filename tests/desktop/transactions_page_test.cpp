// Transactions page: filter and search over the overview's history, the
// table's cells and row limit, the detail request on click or Enter, the
// detail text in both languages, re-labelling without signals, and the
// accessible names and tab order of its controls.
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include "core/records.h"
#include "i18n/language.h"
#include "page_test_helpers.h"
#include "pages/transactions_page.h"

// Lets HistoryEntry be a column type in rowCellsShowEntry_data() and be read back by QFETCH.
Q_DECLARE_METATYPE(vltqt::HistoryEntry)

using vltqt::HistoryEntry;
using vltqt::Overview;
using vltqt::TransactionDetail;
using vltqt::TransactionsPage;
using vltqt::translate;
using pagetest::accessibleName;

namespace {

// Derives received and sent from the sign of net: -25000000 gives received 0 and sent 25000000,
// and a net of 0 leaves both at 0.
HistoryEntry entry(const QString& txHash, qint64 net, bool pending, bool coinbase,
                   const QStringList& addresses, int height = 100) {
    HistoryEntry e;
    e.tx_hash = txHash;
    e.height = height;
    e.pending = pending;
    e.coinbase = coinbase;
    e.net = net;
    e.received = net > 0 ? net : 0;
    e.sent = net < 0 ? -net : 0;
    e.addresses = addresses;
    return e;
}

// A small history with one entry of every kind the filters tell apart.
Overview mixedHistory() {
    Overview overview;
    // The kinds overlap on purpose of the filter rows: ee05 is pending, a coinbase and has a
    // negative net, so three filters keep it, while dd04 with a net of 0 is kept by "All" alone.
    overview.history = {
        entry("aa01", 100000000, false, false, {"VReceiverOne"}),
        entry("bb02abcd", -25000000, true, false, {"VPayee", "VChange"}),
        entry("cc03", 5000000000, false, true, {"VMinerABC"}),
        entry("dd04", 0, false, false, {"VSelf"}),
        entry("ee05", -1, true, true, {"VPendingCoinbase"}),
    };
    return overview;
}

// These helpers find the controls by object name, so a renamed control yields a null pointer here
// and the tests that use it break.
QComboBox* filterOf(TransactionsPage& page) { return page.findChild<QComboBox*>("transactionsFilter"); }
QLineEdit* searchOf(TransactionsPage& page) { return page.findChild<QLineEdit*>("transactionsSearch"); }
QTableWidget* tableOf(TransactionsPage& page) { return page.findChild<QTableWidget*>("transactionsTable"); }
QPlainTextEdit* detailOf(TransactionsPage& page) { return page.findChild<QPlainTextEdit*>("transactionDetail"); }

// Selects by item data, not by text, so it works in whichever language the page shows.
void selectFilter(TransactionsPage& page, const QString& key) {
    QComboBox* filter = filterOf(page);
    const int index = filter->findData(key);
    // A failed check returns from this helper only; the calling test is marked as failed but runs
    // on.
    QVERIFY2(index >= 0, qPrintable(key));
    filter->setCurrentIndex(index);
}

// Reads one column from top to bottom, so comparisons check the row order as well. Each row must
// hold an item in that column, since it is used without a null check.
QStringList column(QTableWidget* table, int col) {
    QStringList cells;
    for (int row = 0; row < table->rowCount(); ++row) cells << table->item(row, col)->text();
    return cells;
}

// Names of the widgets that label `w` for assistive technology.
QStringList labelsOf(QWidget* w) {
    QStringList names;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    for (const auto& [other, relation] : iface->relations(QAccessible::Label)) {
        names << other->text(QAccessible::Name);
    }
    return names;
}

TransactionDetail sampleDetail() {
    TransactionDetail detail;
    detail.tx_hash = "f00d";
    detail.confirmations = 6;
    detail.net = -50000000;
    detail.height = 77;  // never shown
    detail.coinbase = true;  // never shown
    // Amounts are whole units of 1e-8 VLT: 150000000 is shown as 1.50000000 and 99990000 as
    // 0.99990000.
    detail.inputs = {{"beef", 1, "VFrom", 150000000, true}};
    detail.outputs = {{0, "VTo", 50000000, false, false}, {1, "VBack", 99990000, true, true}};
    return detail;
}

}  // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table for its
// namesake, which then runs once per row, with cleanup() after each run. Every test builds its own
// page and works on its controls through the helpers above, so the current language is the one
// setting that could leak from one test to the next.
class TransactionsPageTest : public QObject {
    Q_OBJECT

private slots:
    // Tests that switch the language restore English however they end.
    void cleanup() { vltqt::setCurrentLanguage("en"); }

    void filterEntriesCarryTheirKeys() {
        TransactionsPage page;
        QComboBox* filter = filterOf(page);
        const QStringList keys = {"All", "Received", "Sent", "Coinbase", "Pending"};
        QCOMPARE(filter->count(), keys.size());
        for (int i = 0; i < keys.size(); ++i) {
            // The data has to stay an English key because selectFilter() depends on it; the text
            // equals the key only while the language is English.
            QCOMPARE(filter->itemData(i).toString(), keys[i]);
            QCOMPARE(filter->itemText(i), keys[i]);
        }
        QCOMPARE(filter->currentIndex(), 0);
    }

    void filterAndSearchKeepMatchingEntries_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all") << "All" << "" << QStringList{"aa01", "bb02abcd", "cc03", "dd04", "ee05"};
        // A net of 0 is neither received nor sent.
        QTest::newRow("received") << "Received" << "" << QStringList{"aa01", "cc03"};
        // The sign of net decides, not the kind of entry: cc03 counts as received above and ee05
        // as sent here, though both are coinbase entries.
        QTest::newRow("sent") << "Sent" << "" << QStringList{"bb02abcd", "ee05"};
        QTest::newRow("coinbase") << "Coinbase" << "" << QStringList{"cc03", "ee05"};
        QTest::newRow("pending") << "Pending" << "" << QStringList{"bb02abcd", "ee05"};
        // Trimmed and case-blind: matches a txid with abc and an address with ABC.
        QTest::newRow("search-trimmed-any-case") << "All" << "  ABC  " << QStringList{"bb02abcd", "cc03"};
        QTest::newRow("search-second-address") << "All" << "vchange" << QStringList{"bb02abcd"};
        // "abc" matches both bb02abcd and cc03, but the first has a negative net and is dropped by
        // the filter.
        QTest::newRow("search-and-filter") << "Received" << "abc" << QStringList{"cc03"};
        // The blank joins txid and addresses, so it can match across them.
        QTest::newRow("search-across-join") << "All" << "dd04 vself" << QStringList{"dd04"};
        QTest::newRow("search-no-match") << "All" << "zzz" << QStringList{};
        QTest::newRow("blank-search-is-no-search") << "Coinbase" << "   " << QStringList{"cc03", "ee05"};
    }

    void filterAndSearchKeepMatchingEntries() {
        QFETCH(QString, filter);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        TransactionsPage page;
        page.setOverview(mixedHistory());
        selectFilter(page, filter);
        // Typing key by key sends the text through the widget's own input handling, as a user
        // would; the table must be right after the last key with no further call.
        QTest::keyClicks(searchOf(page), search);
        QCOMPARE(column(tableOf(page), 0), expected);
    }

    void filterAndSearchSurviveNewOverview() {
        TransactionsPage page;
        page.setOverview(mixedHistory());
        selectFilter(page, "Sent");
        searchOf(page)->setText("ee0");
        Overview next = mixedHistory();
        // The added entry matches both choices made before: its net is negative and its txid
        // contains "ee0". Its row shows that the new overview is filtered by the old choices, not
        // listed whole.
        next.history.append(entry("ee06", -5, false, false, {"VNew"}));
        page.setOverview(next);
        QCOMPARE(column(tableOf(page), 0), (QStringList{"ee05", "ee06"}));
    }

    void rowCellsShowEntry_data() {
        QTest::addColumn<HistoryEntry>("history");
        QTest::addColumn<QStringList>("cells");
        // The cells run in the order txid, height, status, direction, net, addresses. A net of
        // -25000000 divided by 100000000 gives -0.25000000, and several addresses are joined by a
        // comma and a blank.
        QTest::newRow("outgoing-quarter-coin")
            << entry("t1", -25000000, false, false, {"VA", "VB"}, 42)
            << QStringList{"t1", "42", "Confirmed", "Outgoing", "-0.25000000 VLT", "VA, VB"};
        QTest::newRow("incoming-pending")
            << entry("t2", 150000000, true, false, {"VC"}, 0)
            << QStringList{"t2", "0", "Pending", "Incoming", "1.50000000 VLT", "VC"};
        // The direction cell differs from the filters here: a net of 0 reads "Incoming", although
        // the "Received" filter leaves such an entry out.
        QTest::newRow("zero-net-reads-incoming")
            << entry("t3", 0, false, false, {}, 7)
            << QStringList{"t3", "7", "Confirmed", "Incoming", "0.00000000 VLT", ""};
        // The coinbase flag wins over the sign in the direction cell, while the amount keeps its
        // minus: -3 units are -0.00000003 VLT.
        QTest::newRow("coinbase-whatever-net")
            << entry("t4", -3, false, true, {"VM"}, 9)
            << QStringList{"t4", "9", "Confirmed", "Coinbase", "-0.00000003 VLT", "VM"};
    }

    void rowCellsShowEntry() {
        QFETCH(HistoryEntry, history);
        QFETCH(QStringList, cells);
        TransactionsPage page;
        Overview overview;
        overview.history = {history};
        page.setOverview(overview);
        QTableWidget* table = tableOf(page);
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->columnCount(), cells.size());
        for (int col = 0; col < cells.size(); ++col) QCOMPARE(table->item(0, col)->text(), cells[col]);
    }

    void tableShowsAtMost120Rows_data() {
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("lastTx");
        // Numbering starts at tx0, so 120 rows end at tx119. The next two rows test the limit
        // itself and one entry below it.
        QTest::newRow("500-all") << 500 << "All" << 120 << "tx119";
        QTest::newRow("120-all") << 120 << "All" << 120 << "tx119";
        QTest::newRow("119-all") << 119 << "All" << 119 << "tx118";
        // Every odd entry is outgoing: the limit counts kept entries only.
        QTest::newRow("500-sent") << 500 << "Sent" << 120 << "tx239";
    }

    void tableShowsAtMost120Rows() {
        QFETCH(int, entries);
        QFETCH(QString, filter);
        QFETCH(int, rows);
        QFETCH(QString, lastTx);
        Overview overview;
        for (int i = 0; i < entries; ++i) {
            overview.history.append(entry(QString("tx%1").arg(i), i % 2 ? -1000 : 1000, false, false, {}));
        }
        TransactionsPage page;
        page.setOverview(overview);
        selectFilter(page, filter);
        QTableWidget* table = tableOf(page);
        // This check comes first because the next line needs an item in the last expected row.
        QCOMPARE(table->rowCount(), rows);
        QCOMPARE(table->item(rows - 1, 0)->text(), lastTx);
    }

    // Row and column both vary, since a click on whichever cell has to report the txid from column
    // 0 of its row.
    void rowChoiceRequestsDetail_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::newRow("txid-cell") << 0 << 0;
        QTest::newRow("direction-cell") << 1 << 3;
        QTest::newRow("addresses-cell") << 2 << 5;
    }

    void rowChoiceRequestsDetail() {
        QFETCH(int, row);
        QFETCH(int, col);
        TransactionsPage page;
        // The mouse test needs real geometry: the page is shown and made wide to give the last
        // column room inside the viewport.
        page.resize(1000, 500);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.setOverview(mixedHistory());
        QTableWidget* table = tableOf(page);
        const QString expected = table->item(row, 0)->text();
        // The spy starts after the table is filled, so only what the click and the key cause is
        // counted.
        QSignalSpy selected(&page, &TransactionsPage::transactionSelected);

        const QRect cell = table->visualItemRect(table->item(row, col));
        // visualItemRect() gives viewport coordinates, so the click goes to the viewport and not
        // to the table, whose origin differs by the headers.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).toString(), expected);

        // The keyboard reaches the same request with Enter on the current row.
        table->setFocus();
        // The click above made its row current, so Enter must repeat the same txid. The spy keeps
        // the first signal, which makes the count 2.
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(selected.count(), 2);
        QCOMPARE(selected.at(1).at(0).toString(), expected);
    }

    void detailTextFollowsLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en") << "en"
                            << "TxID: f00d\n"
                               "Confirmations: 6\n"
                               "Net: -0.50000000 VLT\n\n"
                               "Inputs:\n"
                               "- beef:1  VFrom  1.50000000 VLT\n"
                               "\nOutputs:\n"
                               "- #0  VTo  0.50000000 VLT  unspent\n"
                               "- #1  VBack  0.99990000 VLT  spent\n";
        // The Chinese words for confirmations and inputs belong to the
        // translation table; the page only has to place them.
        vltqt::setCurrentLanguage("zh_CN");
        // The translated text still carries its %1, which is filled with the 6 confirmations of
        // sampleDetail().
        const QString confirmations = translate("Confirmations: %1\n").arg(6);
        const QString inputs = translate("Inputs:\n");
        // translate() follows the current language, so English is restored as soon as the strings
        // are built; cleanup() runs after test rows, not after a _data function.
        vltqt::setCurrentLanguage("en");
        QTest::newRow("zh_CN") << "zh_CN"
                               << "交易哈希：f00d\n" + confirmations +
                                      "净额：-0.50000000 VLT\n\n" + inputs +
                                      "- beef:1  VFrom  1.50000000 VLT\n"
                                      "\n输出：\n"
                                      "- #0  VTo  0.50000000 VLT  未花费\n"
                                      "- #1  VBack  0.99990000 VLT  已花费\n";
    }

    void detailTextFollowsLanguage() {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        TransactionsPage page;
        // The detail is set while the page is still English and the language changes afterwards,
        // so retranslate() has to rebuild the text from the detail it was given.
        page.setTransactionDetail(sampleDetail());
        vltqt::setCurrentLanguage(language);
        page.retranslate();
        QCOMPARE(detailOf(page)->toPlainText(), expected);
    }

    void detailViewKeepsLastDetail() {
        TransactionsPage page;
        QPlainTextEdit* view = detailOf(page);
        QVERIFY(view->isReadOnly());
        QCOMPARE(view->toPlainText(), QString("Select a transaction to inspect details."));
        vltqt::setCurrentLanguage("zh_CN");
        // No detail has been set yet, so it is the hint that has to change language here.
        page.retranslate();
        QCOMPARE(view->toPlainText(), translate("Select a transaction to inspect details."));
        // English has to be back before the detail is set, because the check below looks for the
        // English "TxID:" label.
        vltqt::setCurrentLanguage("en");
        page.retranslate();

        page.setTransactionDetail(sampleDetail());
        const QString shown = view->toPlainText();
        QVERIFY(shown.startsWith("TxID: f00d\n"));
        // An overview without that transaction leaves the detail alone.
        page.setOverview(Overview{});
        QCOMPARE(tableOf(page)->rowCount(), 0);
        QCOMPARE(view->toPlainText(), shown);
    }

    void languageSwitchKeepsChoicesAndEmitsNothing() {
        TransactionsPage page;
        page.setOverview(mixedHistory());
        page.setTransactionDetail(sampleDetail());
        selectFilter(page, "Sent");
        QTest::keyClicks(searchOf(page), "bb");
        // The spies are attached after the choices are made, so only signals from the language
        // switches are counted.
        pagetest::PageSignalSpies spies(&page);
        // Makes sure the signal is being watched at all; without this the empty list at the end
        // would prove nothing. A new signal on the page has to be added here.
        QCOMPARE(spies.names, QStringList{"transactionSelected"});

        vltqt::setCurrentLanguage("zh_CN");
        page.retranslate();

        QComboBox* filter = filterOf(page);
        QCOMPARE(filter->currentData().toString(), QString("Sent"));
        // The filter entry and the direction cell use different Chinese words for outgoing money,
        // so they are checked separately here and in column 3 below.
        QCOMPARE(filter->currentText(), QString("支出"));
        QCOMPARE(filter->itemText(1), QString("收入"));
        QCOMPARE(searchOf(page)->text(), QString("bb"));
        QCOMPARE(searchOf(page)->placeholderText(), translate("Search txid or address"));
        QCOMPARE(page.findChild<QLabel*>("transactionsFilterLabel")->text(), translate("Filter"));
        QTableWidget* table = tableOf(page);
        // The "Sent" filter keeps bb02abcd and ee05, and the search for "bb" leaves the first, so
        // one row shows that both choices still apply.
        QCOMPARE(column(table, 0), QStringList{"bb02abcd"});
        QCOMPARE(column(table, 2), QStringList{"待确认"});
        QCOMPARE(column(table, 3), QStringList{"转出"});
        QStringList headers;
        for (int col = 0; col < table->columnCount(); ++col) headers << table->horizontalHeaderItem(col)->text();
        // "TxID" and "Net" are expected to stay as they are in the Chinese header, although the
        // detail text translates its own labels for them.
        QCOMPARE(headers, (QStringList{"TxID", translate("Height"), translate("Status"), translate("Direction"),
                                       "Net", translate("Addresses")}));
        QVERIFY(detailOf(page)->toPlainText().startsWith("交易哈希：f00d\n"));

        vltqt::setCurrentLanguage("en");
        page.retranslate();
        QCOMPARE(filter->currentText(), QString("Sent"));
        QCOMPARE(column(table, 3), QStringList{"Outgoing"});
        // Covers both switches, to Chinese and back: refilling the combo box and the table must
        // not look like a user's choice.
        QCOMPARE(spies.fired(), QStringList{});
    }

    void controlsHaveNamesAndKeyboardOrder_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("zh_CN") << "zh_CN";
    }

    void controlsHaveNamesAndKeyboardOrder() {
        QFETCH(QString, language);
        TransactionsPage page;
        // The page is built in English first, so in the Chinese row the accessible names have to
        // come from retranslate() and not just from the constructor.
        vltqt::setCurrentLanguage(language);
        page.retranslate();

        // The order is compared by object names, which do not depend on the language, so one list
        // serves both rows.
        QCOMPARE(pagetest::tabOrder(&page, filterOf(page)),
                 (QStringList{"transactionsFilter", "transactionsSearch", "transactionsTable",
                              "transactionDetail"}));
        QCOMPARE(pagetest::unnamedFocusableControls(&page), QStringList{});
        QCOMPARE(page.findChild<QLabel*>("transactionsFilterLabel")->buddy(), filterOf(page));
        // The combo box is announced with its "Filter" label (its name on
        // some platforms, a label relation on others).
        QVERIFY(labelsOf(filterOf(page)).contains(translate("Filter")));
        // The search field has no label of its own in these checks; its accessible name is the
        // same text as its placeholder.
        QCOMPARE(accessibleName(searchOf(page)), translate("Search txid or address"));
        QCOMPARE(accessibleName(tableOf(page)), translate("Transactions"));
        QCOMPARE(accessibleName(detailOf(page)), translate("Transaction Detail"));
    }
};

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TransactionsPageTest)
#include "transactions_page_test.moc"
