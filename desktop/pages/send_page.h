// The Send page: collects one payment (destination, amount, fee, change
// address, passphrase), asks the user to confirm it and emits
// sendRequested. It checks only that destination and amount are present;
// the syntax of amounts and addresses and the balance are the service's
// business. The spendable balance and the change targets come from the
// overview record the main window hands over.
//
// Owns: its widgets and a copy of the last overview. The fields are never
// cleared, not even after a submission.
//
// GUI thread only.
#pragma once

#include <QString>
#include <QWidget>

#include "core/records.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vltqt {

class SendPage : public QWidget {
    Q_OBJECT

public:
    explicit SendPage(QWidget* parent = nullptr);

    // Shows the spendable balance and rebuilds the change list, keeping the
    // chosen change address while the wallet still holds it.
    void setOverview(const Overview& overview);

    // Sets the static texts again and re-formats the held record; never
    // emits sendRequested.
    void retranslate();

signals:
    // `to`, `amount` and `fee` trimmed (`fee` empty when cleared, the
    // service then uses its default); `change` empty for the automatic
    // change output, else a wallet address; `passphrase` exactly as typed.
    void sendRequested(const QString& to, const QString& amount, const QString& fee,
                       const QString& change, const QString& passphrase);

private:
    // Shows the held record: spendable value and change list.
    void showOverview();
    void rebuildChangeList();
    void useMaxSpendable();
    void confirmAndSend();

    Overview overview;
    bool hasOverview = false;
    // The spendable amount as last shown, without the unit; empty until the
    // first overview.
    QString spendableText;

    QGroupBox* sendGroup = nullptr;
    QLabel* spendableLabel = nullptr;
    QLabel* spendableValue = nullptr;
    QLabel* destinationLabel = nullptr;
    QLineEdit* destinationEdit = nullptr;
    QLabel* amountLabel = nullptr;
    QLineEdit* amountEdit = nullptr;
    QLabel* feeLabel = nullptr;
    QLineEdit* feeEdit = nullptr;
    QLabel* changeLabel = nullptr;
    QComboBox* changeSelector = nullptr;
    QLabel* passphraseLabel = nullptr;
    QLineEdit* passphraseEdit = nullptr;
    QPushButton* maxButton = nullptr;
    QPushButton* sendButton = nullptr;
};

}  // namespace vltqt
