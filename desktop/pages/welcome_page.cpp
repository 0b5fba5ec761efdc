#include "pages/welcome_page.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "i18n/language.h"
#include "pages/dialogs.h"
#include "pages/page_helpers.h"

namespace vltqt {
namespace {

// The hint line is looked up by this name whenever the wallet state
// changes; the style sheet may address it too.
const QString createHintName = QStringLiteral("welcomeCreateHint");

// Row of the "Passphrase" label in the create form (row 0 is the hint).
constexpr int passphraseRow = 1;

constexpr int kMinimumFieldWidth = 120;

}  // namespace

WelcomePage::WelcomePage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    titleLabel = new QLabel(this);
    titleLabel->setStyleSheet(QStringLiteral("font-size: 26px; font-weight: 700;"));
    layout->addWidget(titleLabel);

    subtitleLabel = new QLabel(this);
    subtitleLabel->setWordWrap(true);
    subtitleLabel->setStyleSheet(
        QStringLiteral("font-size: 13px; color: #475569; line-height: 1.4;"));
    layout->addWidget(subtitleLabel);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    layout->addLayout(row, 1);

    createGroup = new QGroupBox(this);
    auto* createForm = new QFormLayout(createGroup);
    createForm->setHorizontalSpacing(14);
    createForm->setVerticalSpacing(10);
    // In a narrow window the field goes below its label, leaving the
    // restore group beside it room for its check box.
    createForm->setRowWrapPolicy(QFormLayout::WrapLongRows);

    // The hint may name a long wallet path; it wraps inside the path too.
    auto* hint = new ValueLabel(createGroup);
    hint->setObjectName(createHintName);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #475569;"));
    createForm->addRow(hint);

    passphraseEdit = new QLineEdit(createGroup);
    passphraseEdit->setObjectName(QStringLiteral("welcomePassphraseEdit"));
    passphraseEdit->setEchoMode(QLineEdit::Password);
    // Below this width the field goes under its label rather than shrinking
    // to a few letters of its placeholder.
    passphraseEdit->setMinimumWidth(kMinimumFieldWidth);
    auto* passphraseLabel = new QLabel(createGroup);
    // The buddy gives the field its accessible name and keyboard users a
    // label to jump from.
    passphraseLabel->setBuddy(passphraseEdit);
    createForm->addRow(passphraseLabel, passphraseEdit);

    createButton = new QPushButton(createGroup);
    createButton->setObjectName(QStringLiteral("welcomeCreateButton"));
    createForm->addRow(new QLabel(createGroup), createButton);
    row->addWidget(createGroup, 1);

    restoreGroup = new QGroupBox(this);
    auto* restoreLayout = new QVBoxLayout(restoreGroup);
    restoreLayout->setSpacing(12);

    loadButton = new QPushButton(restoreGroup);
    loadButton->setObjectName(QStringLiteral("welcomeLoadButton"));
    restoreLayout->addWidget(loadButton);

    restoreEdit = new QPlainTextEdit(restoreGroup);
    restoreEdit->setObjectName(QStringLiteral("welcomeRestoreEdit"));
    // Tab must move on to the next control; a wallet file needs no tabs.
    restoreEdit->setTabChangesFocus(true);
    restoreLayout->addWidget(restoreEdit);

    overwriteCheck = new QCheckBox(restoreGroup);
    overwriteCheck->setObjectName(QStringLiteral("welcomeOverwriteCheck"));
    restoreLayout->addWidget(overwriteCheck);

    restoreButton = new QPushButton(restoreGroup);
    restoreButton->setObjectName(QStringLiteral("welcomeRestoreButton"));
    restoreLayout->addWidget(restoreButton);
    row->addWidget(restoreGroup, 2);

    setTabOrder(passphraseEdit, createButton);
    setTabOrder(createButton, loadButton);
    setTabOrder(loadButton, restoreEdit);
    setTabOrder(restoreEdit, overwriteCheck);
    setTabOrder(overwriteCheck, restoreButton);

    connect(createButton, &QPushButton::clicked, this,
            [this] { emit createWalletRequested(passphraseEdit->text()); });
    connect(loadButton, &QPushButton::clicked, this, &WelcomePage::loadWalletFile);
    connect(restoreButton, &QPushButton::clicked, this, [this] {
        emit restoreWalletRequested(restoreEdit->toPlainText(), overwriteCheck->isChecked());
    });

    retranslate();
}

void WelcomePage::setWalletState(bool exists, const QString& path) {
    walletExists = exists;
    walletPath = path;
    refreshWalletTexts();
}

void WelcomePage::retranslate() {
    titleLabel->setText(translate(QStringLiteral("Set up Veltrium Wallet")));
    subtitleLabel->setText(translate(QStringLiteral(
        "Create a new wallet on this Mac, or restore an existing wallet.json to continue from "
        "another machine.")));
    createGroup->setTitle(translate(QStringLiteral("Create New Wallet")));
    restoreGroup->setTitle(translate(QStringLiteral("Restore Existing Wallet")));

    auto* createForm = static_cast<QFormLayout*>(createGroup->layout());
    if (auto* item = createForm->itemAt(passphraseRow, QFormLayout::LabelRole)) {
        if (auto* label = qobject_cast<QLabel*>(item->widget())) {
            label->setText(translate(QStringLiteral("Passphrase")));
        }
    }
    passphraseEdit->setPlaceholderText(translate(QStringLiteral("Passphrase")));

    loadButton->setText(translate(QStringLiteral("Load wallet.json From File")));
    const QString restorePlaceholder = translate(QStringLiteral("Paste wallet.json contents here"));
    restoreEdit->setPlaceholderText(restorePlaceholder);
    // No label sits beside the edit; its placeholder says what belongs in it.
    restoreEdit->setAccessibleName(restorePlaceholder);
    overwriteCheck->setText(
        translate(QStringLiteral("Overwrite any existing local wallet and archive it first")));
    restoreButton->setText(translate(QStringLiteral("Restore Wallet")));

    refreshWalletTexts();
}

void WelcomePage::refreshWalletTexts() {
    passphraseEdit->setEnabled(!walletExists);
    createButton->setEnabled(!walletExists);

    if (auto* hint = findChild<QLabel*>(createHintName)) {
        if (walletExists) {
            const QString where = walletPath.isEmpty()
                                      ? translate(QStringLiteral("the current wallet folder"))
                                      : QDir::toNativeSeparators(walletPath);
            hint->setText(translate(QStringLiteral(
                                        "A local wallet is already loaded from %1. Open Overview "
                                        "to use it, or restore another wallet with overwrite "
                                        "enabled."))
                              .arg(where));
        } else {
            hint->setText(translate(QStringLiteral("Create and restore")));
        }
    }

    createButton->setText(walletExists ? translate(QStringLiteral("Wallet Already Exists"))
                                       : translate(QStringLiteral("Create Wallet")));
}

void WelcomePage::loadWalletFile() {
    const QString path =
        dialogs().openFileName(this, translate(QStringLiteral("Open wallet.json")), QString(),
                               translate(QStringLiteral("JSON Files (*.json);;All Files (*)")));
    if (path.isEmpty()) {
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An unreadable choice leaves the edit as it was; the user simply
        // picks again.
        return;
    }
    // Invalid UTF-8 becomes replacement characters; the service judges the
    // text when the user restores it.
    restoreEdit->setPlainText(QString::fromUtf8(file.readAll()));
}

}  // namespace vltqt
