#include "pages/page_helpers.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTableWidget>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

#include "pages/amount_format.h"

namespace vltqt {
namespace {

// Lays `text` out in lines at most `width` pixels wide, breaking at blanks
// and, inside a word longer than a line, anywhere; draws the lines with
// their top left at `origin` when a painter is given. Returns the height.
int layOutText(const QString& text, const QFont& font, int width, QPainter* painter = nullptr,
               const QPointF& origin = {}) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    if (painter != nullptr) layout.draw(painter, origin);
    return qCeil(y);
}

}  // namespace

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
    // Row numbers say nothing about a record and take width the columns
    // need.
    table->verticalHeader()->setVisible(false);
    table->setTextElideMode(Qt::ElideMiddle);
    // Record tables hold many columns of ids, addresses and amounts; at the
    // window's text size they would not fit beside each other. Two points
    // smaller than the window's text, header included.
    QFont font = table->font();
    if (font.pointSize() > 0) {
        font.setPointSize(std::max(9, font.pointSize() - 2));
        table->setFont(font);
        // The header's style-sheet rule would otherwise give it the
        // window's size again.
        table->horizontalHeader()->setFont(font);
    }
}

ValueLabel::ValueLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // Exactly as high as the value wrapped at the label's present width
    // (see resizeEvent): a form would give spare height to rows that may
    // grow and float short values in tall rows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

int ValueLabel::textFlags() const {
    return int(alignment()) | (wordWrap() ? Qt::TextWrapAnywhere : Qt::TextSingleLine);
}

QSize ValueLabel::frameExtra() const {
    const QMargins m = contentsMargins();
    return {m.left() + m.right() + 2 * margin(), m.top() + m.bottom() + 2 * margin()};
}

// The height is told through the size hints for the present width rather
// than through height-for-width, which forms inside scroll areas apply
// unreliably; a change of width asks the layout again (resizeEvent).
bool ValueLabel::hasHeightForWidth() const { return false; }

int ValueLabel::heightForWidth(int width) const {
    const QFontMetrics metrics = fontMetrics();
    const QSize extra = frameExtra();
    const int textWidth = std::max(1, width - extra.width());
    // An empty value keeps the height of one line, so a form does not jump
    // when the value arrives.
    const int textHeight = text().isEmpty() || !wordWrap()
                               ? metrics.height()
                               : layOutText(text(), font(), textWidth);
    return std::max(textHeight, metrics.height()) + extra.height();
}

int ValueLabel::heightNow() const {
    // Before the first layout the label has no width of its own yet.
    return heightForWidth(width() > 1 ? width() : sizeHintWidth());
}

int ValueLabel::sizeHintWidth() const {
    return fontMetrics().horizontalAdvance(text()) + frameExtra().width();
}

QSize ValueLabel::sizeHint() const { return QSize(sizeHintWidth(), heightNow()); }

QSize ValueLabel::minimumSizeHint() const {
    if (!wordWrap()) return sizeHint();
    const QFontMetrics metrics = fontMetrics();
    // Narrow enough never to widen a form; a wrapped value grows downwards.
    const int width = std::min(metrics.horizontalAdvance(text()),
                               8 * metrics.horizontalAdvance(QLatin1Char('0')));
    return QSize(width + frameExtra().width(), heightNow());
}

void ValueLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (heightNow() != height()) updateGeometry();
}

void ValueLabel::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    drawFrame(&painter);
    const int inset = margin();
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                   foregroundRole()));
    const QRect area = contentsRect().adjusted(inset, inset, -inset, -inset);
    if (wordWrap()) {
        layOutText(text(), font(), area.width(), &painter, area.topLeft());
    } else {
        painter.drawText(area, textFlags(), text());
    }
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

namespace vltqt {

ElidingComboBox::ElidingComboBox(int minimumCharacters, QWidget* parent) : QComboBox(parent) {
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(minimumCharacters);
}

void ElidingComboBox::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    // As QComboBox paints itself, with the shown text elided to its field.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace vltqt
