// Amount text shared by every page: atoms (1 VLT = 100,000,000 atoms) written
// as the whole part, a full stop and exactly eight fraction digits, with a
// minus sign for negative amounts. Callers append " VLT" where they show the
// unit. Pure function, safe from any thread.
#pragma once

#include <QString>
#include <QtGlobal>

namespace vltqt {

// 150000000 -> "1.50000000", -50000000 -> "-0.50000000"; exact for every
// qint64, the most negative one included.
QString formatVltAmount(qint64 atoms);

}  // namespace vltqt
