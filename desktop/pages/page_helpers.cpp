#include "pages/page_helpers.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QTableWidget>

#include "pages/amount_format.h"

namespace vltqt {

QString vltAmountText(qint64 atoms) { return formatVltAmount(atoms) + QStringLiteral(" VLT"); }

void setUpRecordTable(QTableWidget* table, int rowHeight) {
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(true);
    // Tab leaves the table for the next control; rows are walked with the
    // arrow keys. Qt's default keeps Tab among the cells and wraps round, which
    // traps keyboard users inside the table.
    table->setTabKeyNavigation(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
}

bool selectEntryByData(QComboBox* selector, const QString& code) {
    for (int i = 0; i < selector->count(); ++i) {
        // Exact, case-sensitive: addresses differ by letter case alone.
        if (selector->itemData(i).toString() == code) {
            selector->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

}  // namespace vltqt
