// The Receive page: the wallet's receive addresses one at a time, with the
// selected address's public key, payment URI ("veltrium:" + address) and QR
// image, clipboard copies, saving the QR image as PNG, and a form asking for
// a new address. It requests nothing itself: the main window answers
// qrRequested with setQrImage() and createAddressRequested with a new
// overview.
//
// Owns: its widgets, a copy of the key list of the last overview and the
// PNG bytes of the QR image shown, kept exactly as the service sent them so
// that "Save QR PNG" writes the service's file, not the scaled picture.
// Without a QR image of the selected address (none yet, or still the
// previous address's), "Save QR PNG" only says that none is available.
//
// GUI thread only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>

#include "core/records.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vltqt {

class ReceivePage : public QWidget {
    Q_OBJECT

public:
    explicit ReceivePage(QWidget* parent = nullptr);

    // Lists the overview's keys and selects the first one again; with at
    // least one key it asks for that address's QR image once.
    void setOverview(const Overview& overview);

    // Shows `png` when `address` is still the selected address; a late reply
    // for another address is dropped. Bytes that do not decode leave an
    // empty picture but are still what "Save QR PNG" writes.
    void setQrImage(const QString& address, const QByteArray& png);

    // Sets every static text again; the address entries hold no words.
    void retranslate();

signals:
    // Label and passphrase exactly as typed, possibly empty.
    void createAddressRequested(const QString& label, const QString& passphrase);
    // The QR image of `address` is wanted: after a change of selection and
    // after every overview that holds at least one key.
    void qrRequested(const QString& address);

private:
    QString selectedAddress() const;
    void showDetailsForSelection();
    void copyAddress();
    void copyPublicKey();
    void copyUri();
    void saveQrImage();

    QList<KeySummary> keys;
    QByteArray qrPng;
    // The address `qrPng` belongs to. The old picture stays on screen while
    // the image of a newly chosen address is on its way, but it must not be
    // saved under the new address's name.
    QString qrAddress;

    QGroupBox* receiveGroup = nullptr;
    QLabel* addressLabel = nullptr;
    QComboBox* addressSelector = nullptr;
    QLabel* qrImage = nullptr;
    QLabel* publicKeyLabel = nullptr;
    QLabel* publicKeyValue = nullptr;
    QLabel* uriLabel = nullptr;
    QLabel* uriValue = nullptr;
    QPushButton* copyAddressButton = nullptr;
    QPushButton* copyPublicKeyButton = nullptr;
    QPushButton* copyUriButton = nullptr;
    QPushButton* saveQrButton = nullptr;

    QGroupBox* createGroup = nullptr;
    QLabel* labelLabel = nullptr;
    QLineEdit* labelEdit = nullptr;
    QLabel* passphraseLabel = nullptr;
    QLineEdit* passphraseEdit = nullptr;
    QPushButton* createButton = nullptr;
};

}  // namespace vltqt
