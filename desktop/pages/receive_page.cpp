/*
 * Keeps the key, URI and QR picture in step with the address chosen in the selector. A new
 * overview replaces the key list, refills the selector silently, then shows the first entry's
 * details and emits qrRequested; a choice by the user takes the same two steps from the selector's
 * signal. The picture comes back later through setQrImage(), which takes it only if its address is
 * still selected, and saveQrImage() compares the addresses once more before writing.
 */
#include "pages/receive_page.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "i18n/language.h"
#include "pages/dialogs.h"
#include "pages/page_helpers.h"

namespace vltqt {
namespace {

// The service renders 240-pixel images; the label is at most 176 pixels
// wide, so the picture is scaled down to leave room for the frame.
constexpr int qrPictureSize = 156;

QString receiveUri(const QString& address) { return QStringLiteral("veltrium:%1").arg(address); }

// Empty text leaves the clipboard as it was, so a copy button pressed with no address selected
// does not wipe what the user copied before.
void copyToClipboard(const QString& text) {
    if (!text.isEmpty()) {
        QGuiApplication::clipboard()->setText(text);
    }
}

}  // namespace

// Builds the widgets without texts and calls retranslate() last, because that sets words on nearly
// all of them and needs them to exist. The widgets are children of the page or of its groups, so
// Qt deletes them with the page.
ReceivePage::ReceivePage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    receiveGroup = new QGroupBox(this);
    auto* grid = new QGridLayout(receiveGroup);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);

    addressLabel = new QLabel(receiveGroup);
    // Entries hold a label and a whole address; sized to them, the selector
    // would widen the page past the window.
    addressSelector = new ElidingComboBox(16, receiveGroup);
    addressSelector->setObjectName(QStringLiteral("receiveAddressSelector"));
    addressLabel->setBuddy(addressSelector);
    grid->addWidget(addressLabel, 0, 0);
    grid->addWidget(addressSelector, 0, 1);

    qrImage = new QLabel(receiveGroup);
    qrImage->setObjectName(QStringLiteral("receiveQrImage"));
    qrImage->setMinimumSize(160, 160);
    qrImage->setMaximumSize(176, 176);
    qrImage->setAlignment(Qt::AlignCenter);
    qrImage->setFrameShape(QFrame::StyledPanel);
    grid->addWidget(qrImage, 1, 0, 3, 1);

    publicKeyLabel = new QLabel(receiveGroup);
    // Keys and URIs have no blanks to break at; these labels break anywhere.
    publicKeyValue = new ValueLabel(receiveGroup);
    publicKeyValue->setObjectName(QStringLiteral("receivePublicKeyValue"));
    publicKeyValue->setWordWrap(true);
    publicKeyLabel->setBuddy(publicKeyValue);
    grid->addWidget(publicKeyLabel, 1, 1);
    grid->addWidget(publicKeyValue, 2, 1);

    uriLabel = new QLabel(receiveGroup);
    uriValue = new ValueLabel(receiveGroup);
    uriValue->setObjectName(QStringLiteral("receiveUriValue"));
    uriValue->setWordWrap(true);
    uriLabel->setBuddy(uriValue);
    grid->addWidget(uriLabel, 3, 1);
    grid->addWidget(uriValue, 4, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    copyAddressButton = new QPushButton(receiveGroup);
    copyAddressButton->setObjectName(QStringLiteral("receiveCopyAddressButton"));
    copyPublicKeyButton = new QPushButton(receiveGroup);
    copyPublicKeyButton->setObjectName(QStringLiteral("receiveCopyPublicKeyButton"));
    copyUriButton = new QPushButton(receiveGroup);
    copyUriButton->setObjectName(QStringLiteral("receiveCopyUriButton"));
    saveQrButton = new QPushButton(receiveGroup);
    saveQrButton->setObjectName(QStringLiteral("receiveSaveQrButton"));
    for (QPushButton* button : {copyAddressButton, copyPublicKeyButton, copyUriButton, saveQrButton}) {
        buttons->addWidget(button);
    }
    grid->addLayout(buttons, 5, 0, 1, 2);
    layout->addWidget(receiveGroup);

    createGroup = new QGroupBox(this);
    auto* form = new QFormLayout(createGroup);
    labelLabel = new QLabel(createGroup);
    labelEdit = new QLineEdit(createGroup);
    labelEdit->setObjectName(QStringLiteral("receiveLabelEdit"));
    labelLabel->setBuddy(labelEdit);
    form->addRow(labelLabel, labelEdit);
    passphraseLabel = new QLabel(createGroup);
    passphraseEdit = new QLineEdit(createGroup);
    passphraseEdit->setObjectName(QStringLiteral("receivePassphraseEdit"));
    passphraseEdit->setEchoMode(QLineEdit::Password);
    passphraseLabel->setBuddy(passphraseEdit);
    form->addRow(passphraseLabel, passphraseEdit);
    createButton = new QPushButton(createGroup);
    createButton->setObjectName(QStringLiteral("receiveCreateAddressButton"));
    form->addRow(new QLabel(createGroup), createButton);
    layout->addWidget(createGroup);
    layout->addStretch();

    setTabOrder(addressSelector, copyAddressButton);
    setTabOrder(copyAddressButton, copyPublicKeyButton);
    setTabOrder(copyPublicKeyButton, copyUriButton);
    setTabOrder(copyUriButton, saveQrButton);
    setTabOrder(saveQrButton, labelEdit);
    setTabOrder(labelEdit, passphraseEdit);
    setTabOrder(passphraseEdit, createButton);

    // Programmatic rebuilds block the selector's signals, so this runs only
    // for the user's choices.
    connect(addressSelector, &QComboBox::currentIndexChanged, this, [this] {
        // Key and URI come from the held list at once; only the picture needs a request. With no
        // current entry both values are cleared and no request goes out.
        showDetailsForSelection();
        const QString address = selectedAddress();
        if (!address.isEmpty()) {
            emit qrRequested(address);
        }
    });
    connect(copyAddressButton, &QPushButton::clicked, this, &ReceivePage::copyAddress);
    connect(copyPublicKeyButton, &QPushButton::clicked, this, &ReceivePage::copyPublicKey);
    connect(copyUriButton, &QPushButton::clicked, this, &ReceivePage::copyUri);
    connect(saveQrButton, &QPushButton::clicked, this, &ReceivePage::saveQrImage);
    connect(createButton, &QPushButton::clicked, this, [this] {
        emit createAddressRequested(labelEdit->text(), passphraseEdit->text());
    });

    retranslate();
}

void ReceivePage::setOverview(const Overview& overview) {
    keys = overview.wallet.keys;

    {
        // clear() moves the index to -1 and the first addItem() moves it to 0. Unblocked, these
        // moves would run the handler in mid-rebuild and ask for a picture in addition to the
        // request below. The braces end the blocking before the explicit calls that follow.
        const QSignalBlocker blocker(addressSelector);
        addressSelector->clear();
        for (const KeySummary& key : keys) {
            // The visible text is for the reader only; the plain address travels as item data, so
            // a label that itself contains " - " cannot confuse the selection.
            addressSelector->addItem(key.label + QStringLiteral(" - ") + key.address, key.address);
        }
        // Every overview starts again at the first address, so the page
        // never shows a selection the new key list may no longer hold.
        if (!keys.isEmpty()) {
            addressSelector->setCurrentIndex(0);
        }
    }

    // Needed because the rebuild was silent. With an empty key list this clears both values; PNG
    // bytes held from before cannot be saved then, as saveQrImage() refuses an empty address.
    showDetailsForSelection();
    if (!keys.isEmpty()) {
        emit qrRequested(selectedAddress());
    }
}

void ReceivePage::setQrImage(const QString& address, const QByteArray& png) {
    // Example: the user picks A, then B, and A's reply comes in. A differs from B, so picture,
    // bytes and qrAddress all stay untouched.
    if (address != selectedAddress()) {
        return;
    }
    // Bytes and address are set as a pair, before decoding, because saveQrImage() relies on them
    // and not on the picture.
    qrPng = png;
    qrAddress = address;
    const QImage image = QImage::fromData(png, "PNG");
    if (image.isNull()) {
        qrImage->setPixmap(QPixmap());
        return;
    }
    // A 240 by 240 image comes out 156 by 156; one of 240 by 120 would become 156 by 78, centred
    // by the label's alignment.
    qrImage->setPixmap(QPixmap::fromImage(image.scaled(
        qrPictureSize, qrPictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void ReceivePage::retranslate() {
    receiveGroup->setTitle(translate(QStringLiteral("Receive")));
    addressLabel->setText(translate(QStringLiteral("Address")));
    publicKeyLabel->setText(translate(QStringLiteral("Public Key")));
    uriLabel->setText(translate(QStringLiteral("Receive URI")));
    // The picture has no text of its own for a screen reader to announce.
    qrImage->setAccessibleName(translate(QStringLiteral("Receive QR")));
    copyAddressButton->setText(translate(QStringLiteral("Copy Address")));
    copyPublicKeyButton->setText(translate(QStringLiteral("Copy Public Key")));
    copyUriButton->setText(translate(QStringLiteral("Copy URI")));
    saveQrButton->setText(translate(QStringLiteral("Save QR PNG")));

    createGroup->setTitle(translate(QStringLiteral("Create New Address")));
    labelLabel->setText(translate(QStringLiteral("Label")));
    labelEdit->setPlaceholderText(translate(QStringLiteral("Label")));
    passphraseLabel->setText(translate(QStringLiteral("Passphrase")));
    passphraseEdit->setPlaceholderText(translate(QStringLiteral("Passphrase")));
    createButton->setText(translate(QStringLiteral("Create Address")));
}

// With no entry currentData() is an invalid variant, which turns into an empty string; the callers
// take empty to mean that nothing is selected.
QString ReceivePage::selectedAddress() const { return addressSelector->currentData().toString(); }

// Looks the selected address up in `keys`, which must therefore be replaced together with the
// selector's entries. The first exact match wins; without one both values are cleared, so the copy
// buttons cannot hand out the key or URI of an earlier selection.
void ReceivePage::showDetailsForSelection() {
    const QString address = selectedAddress();
    for (const KeySummary& key : keys) {
        if (!address.isEmpty() && key.address == address) {
            publicKeyValue->setText(key.pubkey_hex);
            uriValue->setText(receiveUri(address));
            return;
        }
    }
    publicKeyValue->clear();
    uriValue->clear();
}

void ReceivePage::copyAddress() { copyToClipboard(selectedAddress()); }

// text() is the value without the breaks ValueLabel makes when drawing, so a key shown on several
// lines is copied as one.
void ReceivePage::copyPublicKey() { copyToClipboard(publicKeyValue->text()); }

void ReceivePage::copyUri() { copyToClipboard(uriValue->text()); }

void ReceivePage::saveQrImage() {
    const QString address = selectedAddress();
    // The last test covers the time between a choice and its reply: with B selected and A's bytes
    // still held, qrAddress is A, and the message appears instead of A's code being saved as B's.
    if (qrPng.isEmpty() || address.isEmpty() || qrAddress != address) {
        dialogs().information(
            this, translate(QStringLiteral("Veltrium Wallet")),
            translate(QStringLiteral("No QR image is available yet for the selected address.")));
        return;
    }
    const QString path = dialogs().saveFileName(
        this, translate(QStringLiteral("Save Receive QR")),
        QDir::current().filePath(QStringLiteral("%1.png").arg(address)),
        QStringLiteral("PNG Files (*.png)"));
    if (path.isEmpty()) {
        return;
    }
    // The service's bytes, not the scaled picture: the saved file is the
    // full-size image a payer's phone can read.
    QFile file(path);
    // The tests stop at the first failure. write() returns -1 or a smaller count on error, but
    // QFile buffers, so a full disk may show only when flush() hands the bytes to the system.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(qrPng) != qrPng.size() || !file.flush()) {
        dialogs().warning(this, translate(QStringLiteral("Veltrium Wallet")),
                          translate(QStringLiteral("Could not write QR image to %1")).arg(path));
    }
}

}  // namespace vltqt
