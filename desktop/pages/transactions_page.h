// Transactions page: the wallet's history from the last overview, filtered by
// kind (All, Received, Sent, Coinbase, Pending) and by a search text over the
// transaction id and addresses, with a plain-text detail view of one
// transaction.
//
// The page owns its copy of the history and of the last transaction detail.
// It never asks the service for anything: clicking a row emits
// transactionSelected(), the window fetches the detail and hands it back
// through setTransactionDetail(). At most 120 matching entries are listed.
//
// GUI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "core/records.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;

namespace vltqt {

class TransactionsPage : public QWidget {
    Q_OBJECT

public:
    // Most rows the history table shows; further matches are left out.
    static constexpr int kMaxRows = 120;

    explicit TransactionsPage(QWidget* parent = nullptr);

    // Keeps the overview's history and rebuilds the table. The detail view is
    // left as it is, even when its transaction is no longer listed.
    void setOverview(const Overview& overview);

    // Keeps the detail and shows it as text in the detail view.
    void setTransactionDetail(const TransactionDetail& detail);

    // Sets every text again in the current language. Keeps the filter choice
    // (rebuilt with signals blocked), the search text and the detail shown;
    // emits nothing.
    void retranslate();

    // The detail view's text for `detail` in the current language.
    static QString detailText(const TransactionDetail& detail);

signals:
    // The user clicked a row (or pressed Enter on it); `txHash` is the text
    // of that row's TxID cell.
    void transactionSelected(const QString& txHash);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildTable();
    void selectRow(int row);

    QList<HistoryEntry> history_;
    TransactionDetail detail_;
    bool hasDetail_ = false;

    QLabel* filterLabel_ = nullptr;
    QComboBox* filter_ = nullptr;
    QLineEdit* search_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPlainTextEdit* detailView_ = nullptr;
};

}  // namespace vltqt
