// The Overview page: the eight cards, the keys and outputs tables with their
// status words and the 100-row limit, and re-labelling in Chinese from the
// held record.
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTest>

#include "i18n/language.h"
#include "page_test_helpers.h"
#include "pages/overview_page.h"

using vltqt::OverviewPage;
using vltqt::translate;

namespace {

// Walks the cards in child order, so a position in the result stands for the same card in names
// and values. A card without the label yields "<missing>" instead of being skipped, which keeps
// later positions from shifting and avoids a null dereference.
QStringList cardTexts(OverviewPage& page, const QString& objectName) {
    QStringList out;
    for (auto* card : page.findChildren<QWidget*>(QStringLiteral("overviewMetricCard"))) {
        auto* label = card->findChild<QLabel*>(objectName);
        out << (label ? label->text() : QStringLiteral("<missing>"));
    }
    return out;
}

QStringList cardNames(OverviewPage& page) {
    return cardTexts(page, QStringLiteral("overviewMetricName"));
}
QStringList cardValues(OverviewPage& page) {
    return cardTexts(page, QStringLiteral("overviewMetricValue"));
}

// An absent cell reads as "<no item>", not as an empty string, so a test can tell a cell holding
// empty text, such as the address column's neighbour for an unlabelled key, from one that was not
// filled in.
QStringList rowTexts(const QTableWidget* table, int row) {
    QStringList out;
    for (int column = 0; column < table->columnCount(); ++column) {
        const QTableWidgetItem* item = table->item(row, column);
        out << (item ? item->text() : QStringLiteral("<no item>"));
    }
    return out;
}

// Needs a header item in every column: horizontalHeaderItem returns null for a column whose header
// was not set, and the result is used unchecked.
QStringList headerTexts(const QTableWidget* table) {
    QStringList out;
    for (int column = 0; column < table->columnCount(); ++column) {
        out << table->horizontalHeaderItem(column)->text();
    }
    return out;
}

// Values are in the smallest unit, 100000000 to one VLT, so 150000000 is shown as 1.50000000 VLT.
// The hash is the same 64 characters for each output, so rows have to be told apart by address,
// value or height.
vltqt::UTXO utxo(const QString& address, qint64 value, int height, bool coinbase, bool mature,
                 bool pending) {
    vltqt::UTXO u;
    u.address = address;
    u.tx_hash = QString(64, QLatin1Char('a'));
    u.value = value;
    u.height = height;
    u.coinbase = coinbase;
    u.mature = mature;
    u.pending = pending;
    return u;
}

// A wallet with one key and an online node, the common case.
vltqt::Overview syncedWallet() {
    // The second key has an empty label, which must still produce a row of its own with an empty
    // first cell.
    vltqt::Overview o = pagetest::overviewWithKeys(
        {pagetest::key("default", "Ssa1", "02aa"), pagetest::key("", "Ssa2", "03bb")});
    o.wallet.encrypted = true;
    // The total is neither the sum of the other three amounts nor the sum of the two outputs
    // below. A page that worked out a balance itself instead of showing the field it was given
    // would fail the card tests. The 5 and 99999999 values check that all eight decimals are kept.
    o.balance.total = 1200000000;
    o.balance.spendable = 5;
    o.balance.immature = 150000000;
    o.balance.pending = 99999999;
    o.node.online = true;
    o.node.peer_count = 8;
    o.node.mempool_size = 3;
    o.node.best_height = 1234;
    // The first output is an immature coinbase. The second is mature and pending at once, so its
    // row reads "Pending" only if pending is tested before maturity.
    o.balance.utxos = {utxo("Ssa1", 150000000, 1200, true, false, false),
                       utxo("Ssa2", 5, 1234, false, true, true)};
    return o;
}

}  // namespace

// Qt Test runs the private slots in the order declared and calls a slot ending in _data first to
// supply the rows for its namesake. Each test builds its own page and finds widgets by object
// name, so renaming a widget in the page breaks these lookups.
class OverviewPageTest : public QObject {
    Q_OBJECT

private slots:
    void init();

    void cardsAreEmptyBeforeFirstRecord();
    void cardsShowRecord_data();
    void cardsShowRecord();
    void outputRowShowsTypeAndStatus_data();
    void outputRowShowsTypeAndStatus();
    void outputsTableShowsFirstHundred_data();
    void outputsTableShowsFirstHundred();
    void newRecordReplacesKeyRows();
    void tablesShowRecordsOnly();
    void chineseRelabelsFromHeldRecord();
    void everyControlIsNamedAndReachable_data();
    void everyControlIsNamedAndReachable();
};

// Runs before each test function and again before each data row. The expected texts are mostly
// English literals, so the language must be reset before a page is built.
void OverviewPageTest::init() { vltqt::setCurrentLanguage(QStringLiteral("en")); }

// A page with no record shows card names and table headers but blank values. That differs from a
// page given an empty record, which shows zeros and "Offline".
void OverviewPageTest::cardsAreEmptyBeforeFirstRecord() {
    OverviewPage page;
    QCOMPARE(cardNames(page), QStringList({"Total", "Spendable", "Immature", "Pending", "Network",
                                           "Node", "Best Height", "Wallet"}));
    QCOMPARE(cardValues(page), QStringList(8, QString()));
    auto* keys = page.findChild<QTableWidget*>(QStringLiteral("overviewKeysTable"));
    auto* outputs = page.findChild<QTableWidget*>(QStringLiteral("overviewOutputsTable"));
    // QVERIFY returns from the test on failure, so a missing table is reported here rather than
    // dereferenced below.
    QVERIFY(keys && outputs);
    QCOMPARE(headerTexts(keys), QStringList({"Label", "Address", "Public Key"}));
    QCOMPARE(headerTexts(outputs), QStringList({"Address", "Value", "Height", "Type", "Status"}));
    QCOMPARE(keys->rowCount(), 0);
    QCOMPARE(outputs->rowCount(), 0);
}

// The eight expected values follow card order: four amounts, network, node, best height, wallet.
void OverviewPageTest::cardsShowRecord_data() {
    QTest::addColumn<vltqt::Overview>("overview");
    QTest::addColumn<QStringList>("values");

    QTest::newRow("online, encrypted")
        << syncedWallet()
        << QStringList({"12.00000000 VLT", "0.00000005 VLT", "1.50000000 VLT", "0.99999999 VLT",
                        "simnet", "Online (8 peers, mempool 3)", "1234", "Encrypted"});

    vltqt::Overview offline = syncedWallet();
    // The copy still carries 8 peers and a mempool of 3. Going offline must hide both counts in
    // the node card, while the height card goes on showing the record's 77.
    offline.node.online = false;
    offline.node.best_height = 77;
    offline.wallet.encrypted = false;
    offline.wallet.network = QStringLiteral("mainnet");
    QTest::newRow("offline node keeps its height")
        << offline
        << QStringList({"12.00000000 VLT", "0.00000005 VLT", "1.50000000 VLT", "0.99999999 VLT",
                        "mainnet", "Offline", "77", "Plaintext"});

    // A default record has zero amounts, no network name and height 0. The network card stays
    // blank, but the height is printed as "0".
    QTest::newRow("empty record")
        << vltqt::Overview()
        << QStringList({"0.00000000 VLT", "0.00000000 VLT", "0.00000000 VLT", "0.00000000 VLT",
                        "", "Offline", "0", "Plaintext"});
}

void OverviewPageTest::cardsShowRecord() {
    QFETCH(vltqt::Overview, overview);
    QFETCH(QStringList, values);
    OverviewPage page;
    page.setOverview(overview);
    QCOMPARE(cardValues(page), values);
}

// Type depends on coinbase alone. Status looks at pending first, and only then does maturity
// choose between "Spendable" and "Immature".
void OverviewPageTest::outputRowShowsTypeAndStatus_data() {
    QTest::addColumn<bool>("coinbase");
    QTest::addColumn<bool>("mature");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("status");

    QTest::newRow("mature transfer") << false << true << false << "Transfer" << "Spendable";
    QTest::newRow("immature coinbase") << true << false << false << "Coinbase" << "Immature";
    QTest::newRow("pending, immature") << false << false << true << "Transfer" << "Pending";
    // The deciding row for precedence: with both flags set, testing maturity first would give
    // "Spendable".
    QTest::newRow("pending, mature") << true << true << true << "Coinbase" << "Pending";
}

void OverviewPageTest::outputRowShowsTypeAndStatus() {
    QFETCH(bool, coinbase);
    QFETCH(bool, mature);
    QFETCH(bool, pending);
    QFETCH(QString, type);
    QFETCH(QString, status);

    vltqt::Overview o;
    // One output is enough, since the row depends only on its own flags. 250000000 divided by
    // 100000000 gives the expected 2.50000000 VLT.
    o.balance.utxos = {utxo("SsOut", 250000000, 42, coinbase, mature, pending)};
    OverviewPage page;
    page.setOverview(o);

    auto* outputs = page.findChild<QTableWidget*>(QStringLiteral("overviewOutputsTable"));
    QVERIFY(outputs);
    QCOMPARE(outputs->rowCount(), 1);
    QCOMPARE(rowTexts(outputs, 0), QStringList({"SsOut", "2.50000000 VLT", "42", type, status}));
}

// The rows sit on both sides of the limit: 100 outputs must not be cut, 101 must lose exactly one,
// and 250 shows that the cut does not depend on a small excess.
void OverviewPageTest::outputsTableShowsFirstHundred_data() {
    QTest::addColumn<int>("utxoCount");
    QTest::addColumn<int>("rows");
    QTest::newRow("99 all shown") << 99 << 99;
    QTest::newRow("100 all shown") << 100 << 100;
    QTest::newRow("101 cut to 100") << 101 << 100;
    QTest::newRow("250 cut to 100") << 250 << 100;
}

void OverviewPageTest::outputsTableShowsFirstHundred() {
    QFETCH(int, utxoCount);
    QFETCH(int, rows);

    vltqt::Overview o;
    // The index is part of the address, so the first column tells which output landed in which
    // row. Heights rise with the index, so sorting by newest first would put another address in
    // row 0.
    for (int i = 0; i < utxoCount; ++i) {
        o.balance.utxos.append(
            utxo(QStringLiteral("SsAddr%1").arg(i), 100000000, 1000 + i, false, true, false));
    }
    // The cast comes before the multiplication because even 99 * 100000000 = 9900000000 is beyond
    // a 32-bit int.
    o.balance.total = qint64(utxoCount) * 100000000;
    OverviewPage page;
    page.setOverview(o);

    auto* outputs = page.findChild<QTableWidget*>(QStringLiteral("overviewOutputsTable"));
    QVERIFY(outputs);
    // The row count is checked first because item() returns null outside the table and the next
    // check dereferences it.
    QCOMPARE(outputs->rowCount(), rows);
    // Record order: the last row shown is the last of the first hundred.
    QCOMPARE(outputs->item(rows - 1, 0)->text(), QStringLiteral("SsAddr%1").arg(rows - 1));
    QCOMPARE(outputs->item(0, 0)->text(), QStringLiteral("SsAddr0"));
    // The total card still counts every output, shown or not.
    QCOMPARE(cardValues(page).at(0), QStringLiteral("%1.00000000 VLT").arg(utxoCount));
}

// The table pointers are taken once, before the first record, and used after both. The page
// therefore has to refill the same tables rather than build new ones.
void OverviewPageTest::newRecordReplacesKeyRows() {
    OverviewPage page;
    auto* keys = page.findChild<QTableWidget*>(QStringLiteral("overviewKeysTable"));
    auto* outputs = page.findChild<QTableWidget*>(QStringLiteral("overviewOutputsTable"));
    QVERIFY(keys && outputs);

    page.setOverview(syncedWallet());
    QCOMPARE(keys->rowCount(), 2);
    QCOMPARE(rowTexts(keys, 0), QStringList({"default", "Ssa1", "02aa"}));
    QCOMPARE(rowTexts(keys, 1), QStringList({"", "Ssa2", "03bb"}));
    QCOMPARE(outputs->rowCount(), 2);

    // This record has one key and no outputs. Rows left over from the previous one would show as a
    // second key row or as a non-empty outputs table.
    vltqt::Overview fewer = pagetest::overviewWithKeys({pagetest::key("cold", "Ssc9", "02cc")});
    page.setOverview(fewer);
    QCOMPARE(keys->rowCount(), 1);
    QCOMPARE(rowTexts(keys, 0), QStringList({"cold", "Ssc9", "02cc"}));
    QCOMPARE(outputs->rowCount(), 0);
}

void OverviewPageTest::tablesShowRecordsOnly() {
    OverviewPage page;
    page.setOverview(syncedWallet());
    // Both tables must share these settings. Without NoEditTriggers a user could type over a cell
    // and make the table disagree with the record.
    for (auto* table : page.findChildren<QTableWidget*>()) {
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(table->alternatingRowColors());
        QVERIFY(table->horizontalHeader()->stretchLastSection());
        QCOMPARE(table->verticalHeader()->defaultSectionSize(), 32);
        QCOMPARE(table->horizontalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    }
    auto* group = page.findChild<QGroupBox*>();
    QVERIFY(group);
    QCOMPARE(group->title(), QStringLiteral("Wallet Overview"));
    // Only the start of the style sheet is compared, so rules added after it do not break the
    // test. The selector depends on the cards' object name, the same one cardTexts searches for.
    QVERIFY(group->styleSheet().startsWith(
        QStringLiteral("QWidget#overviewMetricCard { background: #f8fbff; ")));
}

// The record is passed in once, before the switch. Everything checked afterwards must come from
// what the page kept, as retranslate takes no data.
void OverviewPageTest::chineseRelabelsFromHeldRecord() {
    OverviewPage page;
    page.setOverview(syncedWallet());
    auto* keys = page.findChild<QTableWidget*>(QStringLiteral("overviewKeysTable"));
    auto* outputs = page.findChild<QTableWidget*>(QStringLiteral("overviewOutputsTable"));
    QVERIFY(keys && outputs);

    {
        // The guard's scope sets how long Chinese lasts. Both retranslate and the translate calls
        // in the expectations have to run inside it.
        pagetest::LanguageGuard chinese(QStringLiteral("zh_CN"));
        page.retranslate();

        const QStringList names = cardNames(page);
        QCOMPARE(names.at(1), QStringLiteral(u"可用"));
        QCOMPARE(names.at(7), QStringLiteral(u"钱包状态"));
        QCOMPARE(names.at(3), QStringLiteral(u"待确认"));
        const QStringList values = cardValues(page);
        QCOMPARE(values.at(0), QStringLiteral("12.00000000 VLT"));
        // The whole sentence is translated, punctuation included, with the counts 8 and 3 placed
        // into it. Amounts such as the one above keep their form.
        QCOMPARE(values.at(5), QStringLiteral(u"在线（8 个节点，内存池 3）"));
        QCOMPARE(values.at(7), translate("Encrypted"));
        // If the translation were missing and translate gave back its English key, the comparison
        // above would still pass. This check rules that out.
        QVERIFY(values.at(7) != QStringLiteral("Encrypted"));

        QCOMPARE(rowTexts(outputs, 0),
                 QStringList({"Ssa1", "1.50000000 VLT", "1200", "Coinbase", translate("Immature")}));
        QCOMPARE(rowTexts(outputs, 1).at(4), QStringLiteral(u"待确认"));
        QCOMPARE(headerTexts(keys), QStringList({translate("Label"), translate("Address"),
                                                 translate("Public Key")}));
        QVERIFY(headerTexts(keys).at(0) != QStringLiteral("Label"));
    }
    // Leaving the block restored English, but the page needs its own call to redraw the texts.
    page.retranslate();
    QCOMPARE(cardValues(page).at(5), QStringLiteral("Online (8 peers, mempool 3)"));
    QCOMPARE(rowTexts(outputs, 1).at(4), QStringLiteral("Pending"));
    // Still two rows: relabelling twice must replace the rows, not append to them.
    QCOMPARE(keys->rowCount(), 2);
}

void OverviewPageTest::everyControlIsNamedAndReachable_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Chinese") << "zh_CN";
}

void OverviewPageTest::everyControlIsNamedAndReachable() {
    QFETCH(QString, language);
    // The language is set before the page is built, so names assigned in the constructor are
    // covered as well as those set by retranslate.
    pagetest::LanguageGuard guard(language);
    OverviewPage page;
    page.setOverview(syncedWallet());
    page.retranslate();
    auto* keys = page.findChild<QTableWidget*>(QStringLiteral("overviewKeysTable"));
    auto* outputs = page.findChild<QTableWidget*>(QStringLiteral("overviewOutputsTable"));
    QVERIFY(keys && outputs);

    QCOMPARE(pagetest::unnamedFocusableControls(&page), QStringList());
    QCOMPARE(pagetest::accessibleName(keys), translate("Public Keys"));
    // The list is exact, so another control on the page that accepts Tab would fail here.
    QCOMPARE(pagetest::tabOrder(&page, keys),
             QStringList({"overviewKeysTable", "overviewOutputsTable"}));
    // Each value is announced with its card name beside it.
    for (auto* card : page.findChildren<QWidget*>(QStringLiteral("overviewMetricCard"))) {
        auto* name = card->findChild<QLabel*>(QStringLiteral("overviewMetricName"));
        auto* value = card->findChild<QLabel*>(QStringLiteral("overviewMetricValue"));
        QVERIFY(name && value);
        // The buddy link is what ties a card's name to its value for assistive technology, since
        // the two are separate labels.
        QCOMPARE(name->buddy(), value);
        QVERIFY(!pagetest::accessibleName(value).isEmpty());
    }
}

// Supplies main with the application object that widgets need. The test class is declared in a
// .cpp, so its moc output is included after it.
QTEST_MAIN(OverviewPageTest)
#include "overview_page_test.moc"
