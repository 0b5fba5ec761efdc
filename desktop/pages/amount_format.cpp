#include "pages/amount_format.h"

namespace vltqt {

QString formatVltAmount(qint64 atoms) {
    constexpr quint64 kAtomsPerCoin = 100000000;
    // The magnitude is taken in unsigned arithmetic so that the most negative
    // value, whose negation does not fit a qint64, stays exact.
    const bool negative = atoms < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(atoms) : quint64(atoms);
    const QString whole = QString::number(magnitude / kAtomsPerCoin);
    const QString fraction = QStringLiteral("%1").arg(magnitude % kAtomsPerCoin, 8, 10, QLatin1Char('0'));
    return (negative ? QStringLiteral("-") : QString()) + whole + QLatin1Char('.') + fraction;
}

}  // namespace vltqt
