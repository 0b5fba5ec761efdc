// Small helpers that several pages share: the amount text with its unit,
// the common look of the read-only record tables, re-selecting a coded
// selector entry and a label for long unbroken values. GUI thread only
// (they touch widgets).
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QString>
#include <QtGlobal>

class QTableWidget;

namespace vltqt {

// formatVltAmount(atoms) followed by " VLT": "1.50000000 VLT".
QString vltAmountText(qint64 atoms);

// The look of a table that only shows records: not editable, whole rows
// selected, alternating row colours, columns sized to their contents with
// the last one stretched, fixed row height `rowHeight` pixels, no row
// numbers, and text too long for its cell elided in the middle so that
// both ends of a hash or an address stay readable.
void setUpRecordTable(QTableWidget* table, int rowHeight);

// A plain-text label that wraps at blanks and breaks a word longer than a
// line anywhere, for values such as keys, scripts, addresses and paths:
// a QLabel only breaks at blanks and so would widen its layout to the
// longest word or be cut off. text() stays the value as set.
class ValueLabel : public QLabel {
public:
    explicit ValueLabel(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int textFlags() const;
    QSize frameExtra() const;
    int sizeHintWidth() const;
    int heightNow() const;
};

// A combo box for long entries (a label and a whole address): it asks for
// the width of `minimumCharacters` characters only, and elides the shown
// entry at its right end when the box is narrower than the entry, where a
// QComboBox would cut it off.
class ElidingComboBox : public QComboBox {
public:
    explicit ElidingComboBox(int minimumCharacters, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Selects the entry whose item data equals `code` exactly and returns true;
// returns false and leaves the selection unchanged when no entry has that
// data. Emits the combo box's signals unless the caller blocked them.
bool selectEntryByData(QComboBox* selector, const QString& code);

}  // namespace vltqt
