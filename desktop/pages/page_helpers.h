// Small helpers that several pages share: the amount text with its unit,
// the common look of the read-only record tables and re-selecting a coded
// selector entry. No state; GUI thread only (they touch widgets).
#pragma once

#include <QString>
#include <QtGlobal>

class QComboBox;
class QTableWidget;

namespace vltqt {

// formatVltAmount(atoms) followed by " VLT": "1.50000000 VLT".
QString vltAmountText(qint64 atoms);

// The look of a table that only shows records: not editable, whole rows
// selected, alternating row colours, columns sized to their contents with
// the last one stretched, fixed row height `rowHeight` pixels.
void setUpRecordTable(QTableWidget* table, int rowHeight);

// Selects the entry whose item data equals `code` exactly and returns true;
// returns false and leaves the selection unchanged when no entry has that
// data. Emits the combo box's signals unless the caller blocked them.
bool selectEntryByData(QComboBox* selector, const QString& code);

}  // namespace vltqt
