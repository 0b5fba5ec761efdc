/*
 * Collects a payment, has the user confirm it and emits sendRequested; the amount and fee stay
 * text throughout and are not parsed here. setOverview() stores the record, and showOverview()
 * turns it into the spendable text and the list of change addresses, leaving the typed fields
 * alone, so a refresh does not disturb a half-filled form. Once a record is held, retranslate()
 * goes through showOverview() as well. The selector carries the change address as item data, where
 * an empty string stands for automatic change.
 */
#include "pages/send_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "i18n/language.h"
#include "pages/amount_format.h"
#include "pages/dialogs.h"
#include "pages/page_helpers.h"

namespace vltqt {
namespace {

// What the service charges when the fee field is left empty; the
// confirmation names it so the user sees the real cost.
const QString serviceDefaultFee = QStringLiteral("0.0001");

// The page keeps no pointers to the hint box and its two labels; retranslate() finds them by these
// names, so it must use the same ones as the constructor.
const QString hintBoxName = QStringLiteral("sendHintBox");
const QString hintTitleName = QStringLiteral("sendHintTitle");
const QString hintTextName = QStringLiteral("sendHintText");

// Adds `field` with a caption that is still empty and returns the caption for retranslate() to
// fill. The form must already be set on a widget, which becomes the caption's parent.
QLabel* addFormRow(QFormLayout* form, QWidget* field) {
    auto* label = new QLabel(form->parentWidget());
    label->setBuddy(field);
    form->addRow(label, field);
    return label;
}

}  // namespace

SendPage::SendPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    layout->addLayout(row);

    sendGroup = new QGroupBox(this);
    auto* form = new QFormLayout(sendGroup);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);

    spendableValue = new QLabel(sendGroup);
    spendableValue->setObjectName(QStringLiteral("sendSpendableValue"));
    spendableLabel = addFormRow(form, spendableValue);

    destinationEdit = new QLineEdit(sendGroup);
    destinationEdit->setObjectName(QStringLiteral("sendDestinationEdit"));
    destinationEdit->setPlaceholderText(QStringLiteral("P..."));
    destinationLabel = addFormRow(form, destinationEdit);

    amountEdit = new QLineEdit(sendGroup);
    amountEdit->setObjectName(QStringLiteral("sendAmountEdit"));
    amountEdit->setPlaceholderText(QStringLiteral("0.10000000"));
    amountLabel = addFormRow(form, amountEdit);

    feeEdit = new QLineEdit(sendGroup);
    feeEdit->setObjectName(QStringLiteral("sendFeeEdit"));
    // Both text and placeholder: a user who clears the field still sees the fee that
    // confirmAndSend() will name.
    feeEdit->setText(serviceDefaultFee);
    feeEdit->setPlaceholderText(serviceDefaultFee);
    feeLabel = addFormRow(form, feeEdit);

    // Entries hold a label and a whole address; sized to them, the selector
    // would squeeze the form's labels and the hint beside it.
    changeSelector = new ElidingComboBox(16, sendGroup);
    changeSelector->setObjectName(QStringLiteral("sendChangeSelector"));
    // Entry 0 exists from the start, so retranslate() has an item to name and a payment confirmed
    // before the first overview asks for automatic change.
    changeSelector->addItem(QString(), QString());
    changeLabel = addFormRow(form, changeSelector);

    passphraseEdit = new QLineEdit(sendGroup);
    passphraseEdit->setObjectName(QStringLiteral("sendPassphraseEdit"));
    passphraseEdit->setEchoMode(QLineEdit::Password);
    passphraseLabel = addFormRow(form, passphraseEdit);

    maxButton = new QPushButton(sendGroup);
    maxButton->setObjectName(QStringLiteral("sendMaxButton"));
    form->addRow(new QLabel(sendGroup), maxButton);
    sendButton = new QPushButton(sendGroup);
    sendButton->setObjectName(QStringLiteral("sendTransactionButton"));
    form->addRow(new QLabel(sendGroup), sendButton);
    row->addWidget(sendGroup, 3);

    auto* hintBox = new QGroupBox(this);
    hintBox->setObjectName(hintBoxName);
    auto* hintLayout = new QVBoxLayout(hintBox);
    auto* hintTitle = new QLabel(hintBox);
    hintTitle->setObjectName(hintTitleName);
    hintTitle->setWordWrap(true);
    hintLayout->addWidget(hintTitle);
    auto* hintText = new QLabel(hintBox);
    hintText->setObjectName(hintTextName);
    hintText->setWordWrap(true);
    hintText->setStyleSheet(QStringLiteral("color: #475569;"));
    hintLayout->addWidget(hintText);
    hintLayout->addStretch();
    row->addWidget(hintBox, 2);

    // Each call places its second widget after its first, so the pairs must follow in this order
    // to form one chain; a control added in between needs a link on both sides.
    setTabOrder(destinationEdit, amountEdit);
    setTabOrder(amountEdit, feeEdit);
    setTabOrder(feeEdit, changeSelector);
    setTabOrder(changeSelector, passphraseEdit);
    setTabOrder(passphraseEdit, maxButton);
    setTabOrder(maxButton, sendButton);

    connect(maxButton, &QPushButton::clicked, this, &SendPage::useMaxSpendable);
    connect(sendButton, &QPushButton::clicked, this, &SendPage::confirmAndSend);

    retranslate();
}

void SendPage::setOverview(const Overview& record) {
    overview = record;
    hasOverview = true;
    showOverview();
}

void SendPage::retranslate() {
    sendGroup->setTitle(translate(QStringLiteral("Send VLT")));
    if (auto* hintBox = findChild<QGroupBox*>(hintBoxName)) {
        hintBox->setTitle(translate(QStringLiteral("Need a cleaner send flow?")));
        if (auto* title = hintBox->findChild<QLabel*>(hintTitleName)) {
            title->setText(translate(QStringLiteral(
                "Review the destination, fee, and change output before broadcasting.")));
        }
        if (auto* text = hintBox->findChild<QLabel*>(hintTextName)) {
            text->setText(translate(QStringLiteral(
                "Coinbase rewards stay immature for a while before they become spendable.")));
        }
    }

    spendableLabel->setText(translate(QStringLiteral("Spendable")));
    destinationLabel->setText(translate(QStringLiteral("Destination")));
    amountLabel->setText(translate(QStringLiteral("Amount")));
    feeLabel->setText(translate(QStringLiteral("Fee")));
    changeLabel->setText(translate(QStringLiteral("Change Address")));
    passphraseLabel->setText(translate(QStringLiteral("Passphrase")));
    spendableValue->setToolTip(translate(QStringLiteral(
        "Coinbase rewards stay immature for a while before they become spendable.")));
    // Matters before the first overview; later, showOverview() below rebuilds the list with the
    // new wording anyway.
    changeSelector->setItemText(0, translate(QStringLiteral("Automatic wallet change address")));
    passphraseEdit->setPlaceholderText(translate(QStringLiteral("Passphrase")));
    maxButton->setText(translate(QStringLiteral("Use Max Spendable")));
    sendButton->setText(translate(QStringLiteral("Send Transaction")));

    if (hasOverview) {
        showOverview();
    } else {
        spendableValue->setText(
            translate(QStringLiteral("Spendable balance will appear after wallet sync.")));
    }
}

// The bare number is kept apart from the label's text, so that "1.50000000" can go into the amount
// field while the label reads "1.50000000 VLT".
void SendPage::showOverview() {
    spendableText = formatVltAmount(overview.balance.spendable);
    spendableValue->setText(QStringLiteral("%1 VLT").arg(spendableText));
    rebuildChangeList();
}

void SendPage::rebuildChangeList() {
    const QSignalBlocker blocker(changeSelector);
    // Must be read before clear() removes it. The choice is found again by address, not by
    // position: with B chosen at index 2 after A, a new list of B, A selects index 1. An empty
    // value finds entry 0, so automatic change stays automatic.
    const QString previous = changeSelector->currentData().toString();
    changeSelector->clear();
    changeSelector->addItem(translate(QStringLiteral("Automatic wallet change address")),
                            QString());
    for (const KeySummary& key : overview.wallet.keys) {
        changeSelector->addItem(QStringLiteral("%1 - %2").arg(key.label, key.address),
                                key.address);
    }
    // A change address the wallet no longer holds falls back to automatic
    // change rather than to some other address.
    if (!selectEntryByData(changeSelector, previous)) {
        changeSelector->setCurrentIndex(0);
    }
}

void SendPage::useMaxSpendable() {
    // Empty until the first overview, and the button does nothing then. The amount filled in is a
    // snapshot that later overviews do not change.
    if (!spendableText.isEmpty()) {
        amountEdit->setText(spendableText);
    }
}

void SendPage::confirmAndSend() {
    // Blanks around pasted text are dropped; the passphrase is taken as typed, since blanks may be
    // part of it.
    const QString to = destinationEdit->text().trimmed();
    const QString amount = amountEdit->text().trimmed();
    const QString fee = feeEdit->text().trimmed();
    const QString passphrase = passphraseEdit->text();
    if (to.isEmpty() || amount.isEmpty()) {
        dialogs().warning(this, translate(QStringLiteral("Veltrium Wallet")),
                          translate(QStringLiteral("Destination and amount are required.")));
        return;
    }

    const QString change = changeSelector->currentData().toString();
    const QString changeText = change.isEmpty() ? translate(QStringLiteral("Automatic")) : change;
    // With amount 0.5 and no fee, the question reads "Send 0.5 VLT" and "Fee: 0.0001 VLT". A
    // single arg() call replaces the markers in one pass, so a "%2" typed into a field is shown as
    // it stands.
    const QString question =
        translate(QStringLiteral("Send %1 VLT\n\nTo: %2\nFee: %3 VLT\nChange: %4"))
            .arg(amount, to, fee.isEmpty() ? serviceDefaultFee : fee, changeText);
    if (!dialogs().question(this, translate(QStringLiteral("Confirm Transaction")), question)) {
        return;
    }
    // An empty fee or change goes out empty, not as the default or the word shown in the question,
    // so the receiver has to take empty to mean the default fee and automatic change.
    emit sendRequested(to, amount, fee, change, passphrase);
}

}  // namespace vltqt
