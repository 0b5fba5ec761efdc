/*
 * Lists the wallet's history in a table with a filter and a search field, beside a text view of
 * one transaction. rebuildTable() is the single place that fills the table, from the copied
 * history and the two inputs; a new overview, an edit of either input and a change of language all
 * end there. Choosing a row by click or Enter only emits its transaction id. The detail comes back
 * separately through setTransactionDetail() and is held so that it can be rendered again in
 * another language.
 */
#include "pages/transactions_page.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "i18n/language.h"
#include "pages/amount_format.h"
#include "pages/page_helpers.h"

namespace vltqt {
namespace {

// The filter entries carry their English key as data, so the selection
// survives a change of language.
constexpr const char* kFilterKeys[] = {"All", "Received", "Sent", "Coinbase", "Pending"};

// The order is shared with the header labels in retranslate() and the cells array in
// rebuildTable(); all three, and kColumnCount, must change together.
enum Column { TxIdColumn, HeightColumn, StatusColumn, DirectionColumn, NetColumn, AddressesColumn };
constexpr int kColumnCount = 6;

// The filters overlap: a pending entry with a net of -5 passes both Sent and Pending, and a
// coinbase entry with a positive net passes Received too. A net of 0 passes neither Received nor
// Sent. "All" and an empty key fall through to true.
bool passesFilter(const HistoryEntry& entry, const QString& key) {
    if (key == QLatin1String("Received")) return entry.net > 0;
    if (key == QLatin1String("Sent")) return entry.net < 0;
    if (key == QLatin1String("Coinbase")) return entry.coinbase;
    if (key == QLatin1String("Pending")) return entry.pending;
    return true;
}

// `needle` is already trimmed and lower-cased; empty matches everything.
bool matchesSearch(const HistoryEntry& entry, const QString& needle) {
    if (needle.isEmpty()) return true;
    // The blanks keep a needle from matching across the end of one field and the start of the
    // next. Hash "AB12" with addresses "Vx1" and "Vy2" becomes "ab12 vx1 vy2", so "vy" matches but
    // "12v" does not.
    const QString haystack = entry.tx_hash + QLatin1Char(' ') + entry.addresses.join(QLatin1Char(' '));
    return haystack.toLower().contains(needle);
}

QString directionText(const HistoryEntry& entry) {
    // Tested before the sign, so a coinbase entry is never labelled by its net. A net of 0 on
    // other entries reads as incoming.
    if (entry.coinbase) return translate(QStringLiteral("Coinbase"));
    if (entry.net < 0) return translate(QStringLiteral("Outgoing"));
    return translate(QStringLiteral("Incoming"));
}

}  // namespace

TransactionsPage::TransactionsPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* filterRow = new QHBoxLayout;
    filterRow->setSpacing(8);
    filterLabel_ = new QLabel(this);
    filterLabel_->setObjectName(QStringLiteral("transactionsFilterLabel"));
    filter_ = new QComboBox(this);
    filter_->setObjectName(QStringLiteral("transactionsFilter"));
    // The buddy link also gives the combo box its accessible name, so retranslate() sets none for
    // it.
    filterLabel_->setBuddy(filter_);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("transactionsSearch"));
    filterRow->addWidget(filterLabel_);
    filterRow->addWidget(filter_);
    filterRow->addWidget(search_, 1);
    layout->addLayout(filterRow);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    table_ = new QTableWidget(0, kColumnCount, splitter);
    table_->setObjectName(QStringLiteral("transactionsTable"));
    setUpRecordTable(table_, 30);
    // Sized to its contents, the 64-digit transaction id would take the
    // whole table and push every other column out of sight. It starts at
    // about a fifth of that, elided in the middle, and can be widened.
    table_->horizontalHeader()->setSectionResizeMode(TxIdColumn, QHeaderView::Interactive);
    table_->horizontalHeader()->resizeSection(
        TxIdColumn, 14 * table_->fontMetrics().horizontalAdvance(QLatin1Char('0')));
    detailView_ = new QPlainTextEdit(splitter);
    detailView_->setObjectName(QStringLiteral("transactionDetail"));
    detailView_->setReadOnly(true);
    // Read-only still lets keyboard users move through and copy the detail.
    detailView_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The order of these two calls fixes the indexes used by the stretch factors: 0 is the table,
    // 1 the detail. Extra width is shared 3 to 2.
    splitter->addWidget(table_);
    splitter->addWidget(detailView_);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    setTabOrder(filter_, search_);
    setTabOrder(search_, table_);
    setTabOrder(table_, detailView_);

    // Each keystroke in the search field rebuilds the table, with no delay and no separate search
    // button.
    connect(filter_, &QComboBox::currentIndexChanged, this, [this] { rebuildTable(); });
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuildTable(); });
    connect(table_, &QTableWidget::cellClicked, this, [this](int row, int) { selectRow(row); });
    // Lets this page see the table's key presses before the table does; eventFilter() handles
    // Enter there.
    table_->installEventFilter(this);

    retranslate();
}

// Only the table follows a new overview. The detail view keeps the last detail it was given, even
// if that transaction is now filtered out.
void TransactionsPage::setOverview(const Overview& overview) {
    history_ = overview.history;
    rebuildTable();
}

void TransactionsPage::setTransactionDetail(const TransactionDetail& detail) {
    detail_ = detail;
    // From now on retranslate() renders the held detail instead of the hint to select a
    // transaction.
    hasDetail_ = true;
    detailView_->setPlainText(detailText(detail_));
}

void TransactionsPage::retranslate() {
    // Has to be read before clear() drops the entries. On the first call there is no entry, the
    // key is empty and the first filter, "All", is selected.
    const QString selectedKey = filter_->currentData().toString();
    {
        // Without the blocker, clearing and refilling would each trigger rebuildTable(), partly
        // with no filter selected. The one call at the end of the method replaces them.
        const QSignalBlocker blocker(filter_);
        filter_->clear();
        for (const char* key : kFilterKeys) {
            const QString english = QString::fromLatin1(key);
            filter_->addItem(translate(english), english);
        }
        if (!selectEntryByData(filter_, selectedKey)) filter_->setCurrentIndex(0);
    }

    search_->setPlaceholderText(translate(QStringLiteral("Search txid or address")));
    // The search field has no label beside it; the table and the detail view
    // have none at all, so screen readers get their names from here.
    search_->setAccessibleName(translate(QStringLiteral("Search txid or address")));
    table_->setAccessibleName(translate(QStringLiteral("Transactions")));
    detailView_->setAccessibleName(translate(QStringLiteral("Transaction Detail")));
    if (auto* label = findChild<QLabel*>(QStringLiteral("transactionsFilterLabel"))) {
        label->setText(translate(QStringLiteral("Filter")));
    }
    // "TxID" and "Net" read the same in both languages.
    table_->setHorizontalHeaderLabels({QStringLiteral("TxID"), translate(QStringLiteral("Height")),
                                       translate(QStringLiteral("Status")),
                                       translate(QStringLiteral("Direction")), QStringLiteral("Net"),
                                       translate(QStringLiteral("Addresses"))});

    detailView_->setPlainText(hasDetail_
                                  ? detailText(detail_)
                                  : translate(QStringLiteral("Select a transaction to inspect details.")));
    // Status and direction are translated when the cells are made, so the rows have to be built
    // again too.
    rebuildTable();
}

QString TransactionsPage::detailText(const TransactionDetail& detail) {
    QString text;
    // The line breaks are part of the text handed to translate(), so a change to the pattern here
    // also changes what is looked up.
    text += translate(QStringLiteral("TxID: %1\n")).arg(detail.tx_hash);
    text += translate(QStringLiteral("Confirmations: %1\n")).arg(QString::number(detail.confirmations));
    text += translate(QStringLiteral("Net: %1 VLT\n\n")).arg(formatVltAmount(detail.net));
    text += translate(QStringLiteral("Inputs:\n"));
    // The line patterns stay untranslated; the two blanks between fields are
    // part of the format.
    for (const TxInputDetail& input : detail.inputs) {
        // One arg() call with all values replaces the placeholders in a single pass, so text
        // inside a value is not scanned for placeholders again. The hash and output number name
        // the earlier output being spent.
        text += QStringLiteral("- %1:%2  %3  %4 VLT\n")
                    .arg(input.prev_tx_hash, QString::number(input.prev_vout), input.address,
                         formatVltAmount(input.value));
    }
    text += translate(QStringLiteral("\nOutputs:\n"));
    for (const TxOutputDetail& output : detail.outputs) {
        const QString state = translate(output.spent ? QStringLiteral("spent") : QStringLiteral("unspent"));
        text += QStringLiteral("- #%1  %2  %3 VLT  %4\n")
                    .arg(QString::number(output.index), output.address, formatVltAmount(output.value),
                         state);
    }
    return text;
}

bool TransactionsPage::eventFilter(QObject* watched, QEvent* event) {
    // Enter on the current row asks for its detail, as a click does. The
    // view's own activated() is not used: it also fires on mouse clicks.
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Without a current row, currentRow() is -1 and the key goes on to the table as usual.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && table_->currentRow() >= 0) {
            selectRow(table_->currentRow());
            // Returning true ends the handling here, so the table does not react to the same key
            // press as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TransactionsPage::rebuildTable() {
    const QString key = filter_->currentData().toString();
    // Normalised once here, as matchesSearch() expects; the text in the field stays as typed.
    const QString needle = search_->text().trimmed().toLower();

    // The pointers refer to entries inside history_, so they hold only while it is unchanged,
    // which is the case until this method returns.
    QList<const HistoryEntry*> kept;
    for (const HistoryEntry& entry : history_) {
        // The limit counts matches and not entries examined, so a narrow filter can still reach
        // entries far down the history. Matches are taken in the order of history_, and those
        // beyond the limit are left out without notice.
        if (kept.size() == kMaxRows) break;
        if (passesFilter(entry, key) && matchesSearch(entry, needle)) kept.append(&entry);
    }

    // Deletes the old items but keeps the header labels, which only retranslate() sets.
    table_->clearContents();
    table_->setRowCount(static_cast<int>(kept.size()));
    for (int row = 0; row < kept.size(); ++row) {
        const HistoryEntry& entry = *kept[row];
        const QString cells[kColumnCount] = {
            entry.tx_hash,
            QString::number(entry.height),
            translate(entry.pending ? QStringLiteral("Pending") : QStringLiteral("Confirmed")),
            directionText(entry),
            vltAmountText(entry.net),
            entry.addresses.join(QStringLiteral(", ")),
        };
        for (int column = 0; column < kColumnCount; ++column) {
            // The table takes ownership of each item and deletes it when the cells are next
            // cleared.
            table_->setItem(row, column, new QTableWidgetItem(cells[column]));
        }
    }
}

void TransactionsPage::selectRow(int row) {
    // The cell holds the full id, since eliding affects only how it is painted, so the signal
    // carries the complete hash. A row outside the table has no item and is ignored.
    const QTableWidgetItem* txId = table_->item(row, TxIdColumn);
    if (txId == nullptr) return;
    emit transactionSelected(txId->text());
}

}  // namespace vltqt
