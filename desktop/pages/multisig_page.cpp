#include "pages/multisig_page.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "i18n/language.h"
#include "pages/dialogs.h"
#include "pages/page_helpers.h"

namespace vltqt {
namespace {

const QString kExportFileName = QStringLiteral("veltrium-local-pubkeys.txt");
const QString kPreviewFileName = QStringLiteral("veltrium-multisig-preview.txt");
const QString kTextFilter = QStringLiteral("Text Files (*.txt)");
const QString kHintName = QStringLiteral("multisigLocalHint");

struct ButtonText {
    const char* objectName;
    const char* english;
};

// Every push button of the page, by object name and English text.
constexpr ButtonText kButtons[] = {
    {"copyExport", "Copy Export"},
    {"saveExport", "Save Export"},
    {"useLocalPubkeys", "Use Local Pubkeys In Preview"},
    {"previewMultisig", "Preview Multisig Address"},
    {"copyAddress", "Copy Address"},
    {"copyScripts", "Copy Scripts"},
    {"saveResult", "Save Result"},
};

// Form rows of the preview group that carry a label; rows 2 and 7 hold only
// buttons.
struct RowLabel {
    int row;
    const char* english;
};
constexpr RowLabel kRowLabels[] = {
    {0, "Required"},      {1, "Public Keys"},   {3, "Address"},
    {4, "Script Hash"},   {5, "Redeem Script"}, {6, "P2SH Script"},
};

QLabel* makeValueLabel(const char* objectName, QWidget* parent) {
    // Plain text: values come from the service and are never markup. Scripts
    // are long hex strings without blanks, so the label breaks them anywhere.
    auto* label = new ValueLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    return label;
}

QPushButton* makeButton(const char* objectName, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    return button;
}

// Shows `value` and keeps it announceable: the label's accessible name is
// its form row's caption, so the value itself travels as the description.
void showValue(QLabel* label, const QString& value) {
    label->setText(value);
    label->setAccessibleDescription(value);
}

}  // namespace

MultisigPage::MultisigPage(QWidget* parent) : QWidget(parent) {
    // The two groups need more height than the window gives them at its
    // smaller sizes; they scroll rather than being squeezed over each other.
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("multisigScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Every control inside is a tab stop and the area scrolls to the focused
    // one, so the area itself need not take focus.
    scroll_->setFocusPolicy(Qt::NoFocus);
    pageLayout->addWidget(scroll_);
    auto* content = new QWidget(scroll_);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    exportGroup_ = new QGroupBox(content);
    auto* exportLayout = new QVBoxLayout(exportGroup_);
    auto* hint = new QLabel(exportGroup_);
    hint->setObjectName(kHintName);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #475569;"));
    exportView_ = new QPlainTextEdit(exportGroup_);
    exportView_->setObjectName(QStringLiteral("multisigExportView"));
    exportView_->setReadOnly(true);
    exportView_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    exportView_->setMinimumHeight(160);
    auto* exportButtons = new QHBoxLayout;
    auto* copyExportButton = makeButton("copyExport", exportGroup_);
    auto* saveExportButton = makeButton("saveExport", exportGroup_);
    auto* useLocalButton = makeButton("useLocalPubkeys", exportGroup_);
    exportButtons->addWidget(copyExportButton);
    exportButtons->addWidget(saveExportButton);
    exportButtons->addWidget(useLocalButton);
    exportLayout->addWidget(hint);
    exportLayout->addWidget(exportView_);
    exportLayout->addLayout(exportButtons);
    layout->addWidget(exportGroup_, 1);

    previewGroup_ = new QGroupBox(content);
    previewForm_ = new QFormLayout(previewGroup_);
    previewForm_->setHorizontalSpacing(12);
    previewForm_->setVerticalSpacing(8);
    required_ = new QSpinBox(previewGroup_);
    required_->setObjectName(QStringLiteral("multisigRequired"));
    required_->setRange(1, 16);
    required_->setValue(3);
    pubKeys_ = new QPlainTextEdit(previewGroup_);
    pubKeys_->setObjectName(QStringLiteral("multisigPublicKeys"));
    pubKeys_->setMinimumHeight(104);
    pubKeys_->setMaximumHeight(136);
    // Tab moves on to the next control; a key list never needs a tab.
    pubKeys_->setTabChangesFocus(true);
    auto* previewButton = makeButton("previewMultisig", previewGroup_);
    address_ = makeValueLabel("multisigAddress", previewGroup_);
    scriptHash_ = makeValueLabel("multisigScriptHash", previewGroup_);
    redeemScript_ = makeValueLabel("multisigRedeemScript", previewGroup_);
    p2shScript_ = makeValueLabel("multisigP2shScript", previewGroup_);
    auto* resultButtons = new QHBoxLayout;
    resultButtons->setSpacing(6);
    auto* copyAddressButton = makeButton("copyAddress", previewGroup_);
    auto* copyScriptsButton = makeButton("copyScripts", previewGroup_);
    auto* saveResultButton = makeButton("saveResult", previewGroup_);
    for (QPushButton* button : {copyAddressButton, copyScriptsButton, saveResultButton}) {
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        resultButtons->addWidget(button);
    }
    resultButtons->addStretch(1);

    // Labels are filled in by retranslate(); creating them here makes each
    // the buddy of its field, which names the field for screen readers.
    previewForm_->addRow(QStringLiteral("Required"), required_);
    previewForm_->addRow(QStringLiteral("Public Keys"), pubKeys_);
    previewForm_->addRow(QString(), previewButton);
    previewForm_->addRow(QStringLiteral("Address"), address_);
    previewForm_->addRow(QStringLiteral("Script Hash"), scriptHash_);
    previewForm_->addRow(QStringLiteral("Redeem Script"), redeemScript_);
    previewForm_->addRow(QStringLiteral("P2SH Script"), p2shScript_);
    previewForm_->addRow(QString(), resultButtons);
    layout->addWidget(previewGroup_);
    scroll_->setWidget(content);
    // The page's own background shows through, as around the other pages.
    content->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);

    connect(copyExportButton, &QPushButton::clicked, this, &MultisigPage::copyExport);
    connect(saveExportButton, &QPushButton::clicked, this, &MultisigPage::saveExport);
    connect(useLocalButton, &QPushButton::clicked, this, &MultisigPage::useLocalPubkeys);
    connect(previewButton, &QPushButton::clicked, this, &MultisigPage::requestPreview);
    connect(copyAddressButton, &QPushButton::clicked, this, &MultisigPage::copyAddress);
    connect(copyScriptsButton, &QPushButton::clicked, this, &MultisigPage::copyScripts);
    connect(saveResultButton, &QPushButton::clicked, this, &MultisigPage::saveResult);

    retranslate();
}

void MultisigPage::setOverview(const Overview& overview) {
    exportText_ = signerExportText(overview.wallet.keys);
    exportView_->setPlainText(exportText_);
}

void MultisigPage::setPreviewResult(const MultiSigPreviewResult& result) {
    showPreview(result);
    // A new result may lie below the visible part of the page; scrolled to
    // once the page has laid out the new values.
    QTimer::singleShot(0, this, [this] {
        if (auto* saveResult = findChild<QPushButton*>(QStringLiteral("saveResult"))) {
            scroll_->ensureWidgetVisible(saveResult);
        }
    });
}

void MultisigPage::showPreview(const MultiSigPreviewResult& result) {
    preview_ = result;
    hasPreview_ = true;
    showValue(address_, preview_.address);
    showValue(scriptHash_, preview_.script_hash);
    showValue(redeemScript_, preview_.redeem_script);
    showValue(p2shScript_, preview_.p2sh_script);
}

void MultisigPage::retranslate() {
    exportGroup_->setTitle(translate(QStringLiteral("Local Signer Export")));
    previewGroup_->setTitle(translate(QStringLiteral("3-of-5 Preview")));
    if (auto* hint = findChild<QLabel*>(kHintName)) {
        hint->setText(translate(
            QStringLiteral("Export local signer data and preview the final 3-of-5 address before mainnet launch.")));
    }
    for (const RowLabel& row : kRowLabels) {
        const QString text = translate(QString::fromLatin1(row.english));
        if (QLayoutItem* item = previewForm_->itemAt(row.row, QFormLayout::LabelRole)) {
            if (auto* label = qobject_cast<QLabel*>(item->widget())) label->setText(text);
        }
        // A QLabel's own name is its text, so the value labels take their
        // row caption as name explicitly.
        if (QLayoutItem* item = previewForm_->itemAt(row.row, QFormLayout::FieldRole)) {
            if (auto* value = qobject_cast<QLabel*>(item->widget())) value->setAccessibleName(text);
        }
    }
    const QList<QPushButton*> buttons = findChildren<QPushButton*>();
    for (const ButtonText& entry : kButtons) {
        const QString objectName = QString::fromLatin1(entry.objectName);
        const QString english = QString::fromLatin1(entry.english);
        for (QPushButton* button : buttons) {
            if (button->objectName() == objectName || button->text() == english) {
                button->setObjectName(objectName);
                button->setText(translate(english));
                break;
            }
        }
    }
    exportView_->setAccessibleName(translate(QStringLiteral("Local Signer Export")));
    pubKeys_->setPlaceholderText(QStringLiteral("02...\n03...\n02..."));
    if (hasPreview_) showPreview(preview_);
}

QString MultisigPage::signerExportText(const QList<KeySummary>& keys) {
    QString text;
    for (const KeySummary& key : keys) {
        text += QStringLiteral("%1 %2 %3\n").arg(key.label, key.address, key.pubkey_hex);
    }
    return text;
}

QString MultisigPage::publicKeysFromExport(const QString& exportText) {
    QStringList keys;
    const QStringList lines = exportText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        // The public key is the last field, so blanks inside a label do not
        // shift it.
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!parts.isEmpty()) keys.append(parts.last());
    }
    return keys.join(QLatin1Char('\n'));
}

void MultisigPage::copyExport() { QGuiApplication::clipboard()->setText(exportView_->toPlainText()); }

void MultisigPage::saveExport() {
    saveText(translate(QStringLiteral("Save Local Multisig Export")), kExportFileName,
             translate(QStringLiteral("Could not write signer export to %1")), exportText_);
}

void MultisigPage::useLocalPubkeys() { pubKeys_->setPlainText(publicKeysFromExport(exportText_)); }

void MultisigPage::requestPreview() {
    // Split exactly as typed; the service trims entries and skips empty ones.
    emit previewRequested(required_->value(), pubKeys_->toPlainText().split(QLatin1Char('\n')));
}

void MultisigPage::copyAddress() {
    if (address_->text().isEmpty()) return;
    QGuiApplication::clipboard()->setText(address_->text());
}

void MultisigPage::copyScripts() { QGuiApplication::clipboard()->setText(previewResultText()); }

void MultisigPage::saveResult() {
    if (address_->text().isEmpty()) {
        dialogs().information(this, translate(QStringLiteral("Veltrium Wallet")),
                              translate(QStringLiteral("Generate a multisig preview first.")));
        return;
    }
    saveText(translate(QStringLiteral("Save Multisig Preview")), kPreviewFileName,
             translate(QStringLiteral("Could not write multisig preview to %1")), previewResultText());
}

QString MultisigPage::previewResultText() const {
    // Built from what the page shows, so an empty page gives the four keys
    // with empty values.
    return QStringLiteral("address=%1\n").arg(address_->text()) +
           QStringLiteral("script_hash=%1\n").arg(scriptHash_->text()) +
           QStringLiteral("redeem_script=%1\n").arg(redeemScript_->text()) +
           QStringLiteral("p2sh_script=%1\n").arg(p2shScript_->text());
}

void MultisigPage::saveText(const QString& caption, const QString& proposedName,
                            const QString& failureMessage, const QString& text) {
    const QString path =
        dialogs().saveFileName(this, caption, QDir::current().filePath(proposedName), kTextFilter);
    if (path.isEmpty()) return;
    QFile file(path);
    // Text mode writes line feeds in the platform's line-end convention.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        dialogs().warning(this, translate(QStringLiteral("Veltrium Wallet")), failureMessage.arg(path));
        return;
    }
    file.write(text.toUtf8());
}

}  // namespace vltqt
