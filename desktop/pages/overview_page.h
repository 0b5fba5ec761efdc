// The Overview page: the wallet at a glance. Eight metric cards (balances,
// network, node, best height, encryption), the table of stored keys and the
// table of unspent outputs, all filled from the overview record the main
// window hands over after every successful sync. It sends nothing and has
// no signals.
//
// Owns: its widgets and a copy of the last overview, so that a change of
// language can re-format status words and the node line without a request.
// The outputs table shows at most the first 100 outputs; the cards always
// show the wallet's whole balance.
//
// GUI thread only.
#pragma once

#include <QList>
#include <QWidget>

#include "core/records.h"

class QGroupBox;
class QLabel;
class QTableWidget;

namespace vltqt {

class OverviewPage : public QWidget {
    Q_OBJECT

public:
    // Rows of the outputs table; a large wallet would otherwise fill the
    // table with thousands of rows on every 15-second refresh.
    static constexpr int maxOutputRows = 100;

    explicit OverviewPage(QWidget* parent = nullptr);

    // Keeps a copy of `overview`, fills the cards and replaces every row of
    // both tables.
    void setOverview(const Overview& overview);

    // Sets the static texts again and re-formats the held record.
    void retranslate();

private:
    struct MetricCard {
        QLabel* name = nullptr;
        QLabel* value = nullptr;
    };

    void fillCards();
    void fillKeysTable();
    void fillOutputsTable();

    Overview overview;
    bool hasOverview = false;

    QGroupBox* metricsGroup = nullptr;
    QList<MetricCard> cards;
    QTableWidget* keysTable = nullptr;
    QTableWidget* outputsTable = nullptr;
};

}  // namespace vltqt
