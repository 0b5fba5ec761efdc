// formatVltAmount: the amount text every page shows, checked at the edges
// of the fraction, across the sign and at both ends of qint64.
#include <QTest>

#include <cstdint>

#include "pages/amount_format.h"
#include "pages/page_helpers.h"

class AmountFormatTest : public QObject {
    Q_OBJECT

private slots:
    void formatsAtomsAsCoins_data();
    void formatsAtomsAsCoins();
    void unitTextAppendsVlt();
};

void AmountFormatTest::formatsAtomsAsCoins_data() {
    QTest::addColumn<qint64>("atoms");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << qint64(0) << "0.00000000";
    QTest::newRow("one atom") << qint64(1) << "0.00000001";
    QTest::newRow("just below one coin") << qint64(99999999) << "0.99999999";
    QTest::newRow("one coin") << qint64(100000000) << "1.00000000";
    QTest::newRow("one and a half") << qint64(150000000) << "1.50000000";
    QTest::newRow("minus half a coin") << qint64(-50000000) << "-0.50000000";
    QTest::newRow("minus one atom") << qint64(-1) << "-0.00000001";
    QTest::newRow("int64 max") << qint64(INT64_MAX) << "92233720368.54775807";
    // Negating INT64_MIN overflows; the text must still be exact.
    QTest::newRow("int64 min") << qint64(INT64_MIN) << "-92233720368.54775808";
}

void AmountFormatTest::formatsAtomsAsCoins() {
    QFETCH(qint64, atoms);
    QFETCH(QString, text);
    QCOMPARE(vltqt::formatVltAmount(atoms), text);
}

void AmountFormatTest::unitTextAppendsVlt() {
    QCOMPARE(vltqt::vltAmountText(1200000000), QStringLiteral("12.00000000 VLT"));
    QCOMPARE(vltqt::vltAmountText(-5), QStringLiteral("-0.00000005 VLT"));
}

QTEST_MAIN(AmountFormatTest)
#include "amount_format_test.moc"
