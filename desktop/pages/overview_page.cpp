/*
 * Shows the wallet's state as a grid of cards above two tables, one for keys and one for unspent
 * outputs. The constructor builds the widgets without text and ends with retranslate(), which sets
 * the titles, card names and column headers. setOverview() keeps the record and runs the three
 * fill functions, which read only that kept record. retranslate() runs them again once a record
 * has arrived, because some of the shown values are themselves translated words. Names, headers
 * and values are matched by position alone.
 */
#include "pages/overview_page.h"

#include <iterator>

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSplitter>
#include <QStringList>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVBoxLayout>

#include "i18n/language.h"
#include "pages/page_helpers.h"

namespace vltqt {
namespace {

// Card names in display order; the grid fills them row by row, four a row.
const char* const cardNames[] = {"Total",   "Spendable", "Immature",    "Pending",
                                 "Network", "Node",      "Best Height", "Wallet"};
// Also sizes the value array in fillCards(). A name added without a matching value still compiles
// and leaves the last card blank.
constexpr int cardCount = int(std::size(cardNames));
constexpr int cardsPerRow = 4;

// These arrays set the column counts as well as the headers, so their order must match the column
// numbers used in fillKeysTable() and fillOutputsTable().
const char* const keysHeaders[] = {"Label", "Address", "Public Key"};
const char* const outputsHeaders[] = {"Address", "Value", "Height", "Type", "Status"};

constexpr int tableRowHeight = 32;

// Taking the array by reference keeps its length, which the range loop needs. Texts are looked up
// at call time, so headers must be rebuilt after a language change.
template <std::size_t N>
QStringList translatedList(const char* const (&texts)[N]) {
    QStringList out;
    for (const char* text : texts) {
        out << translate(QString::fromLatin1(text));
    }
    return out;
}

// The table takes ownership of the item and deletes the one it replaces, so refilling does not
// leak. The row must already exist, which is why callers set the row count first.
void setCell(QTableWidget* table, int row, int column, const QString& text) {
    table->setItem(row, column, new QTableWidgetItem(text));
}

}  // namespace

OverviewPage::OverviewPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    metricsGroup = new QGroupBox(this);
    // One sheet on the group styles every card, because the selectors match object names that all
    // cards share. Renaming an object below without changing its selector loses the styling.
    metricsGroup->setStyleSheet(QStringLiteral(
        "QWidget#overviewMetricCard { background: #f8fbff; border: 1px solid #dbe4f0; "
        "border-radius: 10px; }"
        "QLabel#overviewMetricName { color: #64748b; font-size: 12px; font-weight: 600; }"
        "QLabel#overviewMetricValue { color: #0f172a; font-size: 15px; font-weight: 700; }"));
    auto* grid = new QGridLayout(metricsGroup);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    for (int column = 0; column < cardsPerRow; ++column) {
        grid->setColumnStretch(column, 1);
    }
    for (int n = 0; n < cardCount; ++n) {
        auto* card = new QWidget(metricsGroup);
        card->setObjectName(QStringLiteral("overviewMetricCard"));
        // Without this a plain QWidget ignores the background and border
        // rules of the style sheet.
        card->setAttribute(Qt::WA_StyledBackground, true);
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(12, 10, 12, 10);
        cardLayout->setSpacing(4);
        MetricCard metric;
        metric.name = new QLabel(card);
        metric.name->setObjectName(QStringLiteral("overviewMetricName"));
        metric.value = new QLabel(card);
        metric.value->setObjectName(QStringLiteral("overviewMetricValue"));
        metric.value->setWordWrap(true);
        // Ties the value to its card name in the accessibility tree.
        metric.name->setBuddy(metric.value);
        cardLayout->addWidget(metric.name);
        cardLayout->addWidget(metric.value);
        cardLayout->addStretch();
        // Cards run left to right, then down: n = 5 (Node) gives row 1, column 1. Appending in the
        // same loop keeps cards[n] in step with cardNames[n].
        grid->addWidget(card, n / cardsPerRow, n % cardsPerRow);
        cards.append(metric);
    }
    layout->addWidget(metricsGroup);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    keysTable = new QTableWidget(0, int(std::size(keysHeaders)), splitter);
    keysTable->setObjectName(QStringLiteral("overviewKeysTable"));
    setUpRecordTable(keysTable, tableRowHeight);
    outputsTable = new QTableWidget(0, int(std::size(outputsHeaders)), splitter);
    outputsTable->setObjectName(QStringLiteral("overviewOutputsTable"));
    setUpRecordTable(outputsTable, tableRowHeight);
    splitter->addWidget(keysTable);
    splitter->addWidget(outputsTable);
    // The indexes follow the order in which the tables were added: 0 is the keys table, which gets
    // the larger share, and 1 the outputs table.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    setTabOrder(keysTable, outputsTable);

    // Must stay last, since it uses the group, the cards and both tables.
    retranslate();
}

void OverviewPage::setOverview(const Overview& record) {
    overview = record;
    hasOverview = true;
    fillCards();
    fillKeysTable();
    fillOutputsTable();
}

void OverviewPage::retranslate() {
    metricsGroup->setTitle(translate(QStringLiteral("Wallet Overview")));
    for (int n = 0; n < cardCount; ++n) {
        cards[n].name->setText(translate(QString::fromLatin1(cardNames[n])));
    }
    keysTable->setHorizontalHeaderLabels(translatedList(keysHeaders));
    outputsTable->setHorizontalHeaderLabels(translatedList(outputsHeaders));
    // The tables have no label beside them; a screen reader needs a name.
    keysTable->setAccessibleName(translate(QStringLiteral("Public Keys")));
    outputsTable->setAccessibleName(translate(QStringLiteral("Unspent outputs")));

    // Until a record arrives the values stay empty, rather than showing a default record as if it
    // were real data.
    if (hasOverview) {
        fillCards();
        fillKeysTable();
        fillOutputsTable();
    }
}

void OverviewPage::fillCards() {
    const Balance& balance = overview.balance;
    const NodeStatus& node = overview.node;
    // The order must follow cardNames. For an online node with 3 peers and 12 mempool entries, the
    // chained arg() calls fill %1 and then %2, giving "Online (3 peers, mempool 12)" in English,
    // so a translation has to keep both placeholders.
    const QString values[cardCount] = {
        vltAmountText(balance.total),
        vltAmountText(balance.spendable),
        vltAmountText(balance.immature),
        vltAmountText(balance.pending),
        overview.wallet.network,
        node.online ? translate(QStringLiteral("Online (%1 peers, mempool %2)"))
                          .arg(node.peer_count)
                          .arg(node.mempool_size)
                    : translate(QStringLiteral("Offline")),
        QString::number(node.best_height),
        overview.wallet.encrypted ? translate(QStringLiteral("Encrypted"))
                                  : translate(QStringLiteral("Plaintext")),
    };
    for (int n = 0; n < cardCount; ++n) {
        cards[n].value->setText(values[n]);
    }
}

void OverviewPage::fillKeysTable() {
    const QList<KeySummary>& keys = overview.wallet.keys;
    // Resizing also drops surplus rows with their items, so keys from a longer earlier record do
    // not linger; an empty list clears the table.
    keysTable->setRowCount(int(keys.size()));
    for (int row = 0; row < keys.size(); ++row) {
        const KeySummary& key = keys[row];
        setCell(keysTable, row, 0, key.label);
        setCell(keysTable, row, 1, key.address);
        setCell(keysTable, row, 2, key.pubkey_hex);
    }
}

void OverviewPage::fillOutputsTable() {
    const QList<UTXO>& utxos = overview.balance.utxos;
    // Only the first maxOutputRows outputs are listed, in record order. The cards use the balance
    // totals instead, so with a longer list the rows need not add up to them.
    const int rows = int(qMin<qsizetype>(utxos.size(), maxOutputRows));
    outputsTable->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        const UTXO& utxo = utxos[row];
        QString status;
        // Pending is tested first, so an output that is both pending and not yet mature reads
        // Pending. Spendable is what remains when neither condition holds.
        if (utxo.pending) {
            status = translate(QStringLiteral("Pending"));
        } else if (!utxo.mature) {
            status = translate(QStringLiteral("Immature"));
        } else {
            status = translate(QStringLiteral("Spendable"));
        }
        setCell(outputsTable, row, 0, utxo.address);
        setCell(outputsTable, row, 1, vltAmountText(utxo.value));
        setCell(outputsTable, row, 2, QString::number(utxo.height));
        setCell(outputsTable, row, 3,
                utxo.coinbase ? translate(QStringLiteral("Coinbase"))
                              : translate(QStringLiteral("Transfer")));
        setCell(outputsTable, row, 4, status);
    }
}

}  // namespace vltqt
