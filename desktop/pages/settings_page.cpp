/*
 * Builds a scrolling two-column page of group boxes, fills it from the wallet and node record, and
 * turns clicks into signals or calls to the URL opener. The constructor creates every widget and
 * connection first and then calls retranslate(), which supplies the visible texts. A change of
 * language runs the same method: it sets the captions, rebuilds the language selector, re-shows
 * the held overview and ends in fitForms(), because new captions have new widths. Resizing also
 * leads to fitForms(). The selector, showLanguage() and onLanguageActivated() share
 * selectedLanguage_, which decides whether a change is news worth emitting.
 */
#include "pages/settings_page.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "desktop_build_settings.h"
#include "i18n/language.h"
#include "pages/page_helpers.h"

namespace vltqt {
namespace {

// Kept in English because the English text is what translate() takes; retranslate() translates it
// afresh on each run.
const QString kHint = QStringLiteral("Choose how the wallet interface is displayed on this computer.");

// Passing the group to the layout's constructor installs the form on it. fitForms() depends on
// that when it asks form->parentWidget() for the group's margins.
QFormLayout* makeForm(QGroupBox* group) {
    auto* form = new QFormLayout(group);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    return form;
}

QLabel* makeValueLabel(const char* objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    // Paths and node errors are data; never interpret them as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Narrowest useful width of a line edit; below it the page puts the
// labels above the fields rather than shrink them to a few letters.
constexpr int kMinimumFieldWidth = 140;
// Used both for the grid and for the column width computed in fitForms(); the two must agree or
// the labels would wrap at the wrong width.
constexpr int kGridSpacing = 12;

// The minimum width set here is the field width fitForms() reckons with, so edits in the security
// and import forms should come from this helper.
QLineEdit* makeLineEdit(const char* objectName, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setMinimumWidth(kMinimumFieldWidth);
    return edit;
}

QLineEdit* makePasswordEdit(const char* objectName, QWidget* parent) {
    auto* edit = makeLineEdit(objectName, parent);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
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

// Finds the caption by its row number, so the numbers passed by retranslate() must follow the
// order of the addRow() calls in the constructor. A row inserted in the middle shifts every later
// number. A row without a label in the label column is skipped silently.
void setRowLabel(QFormLayout* form, int row, const QString& english) {
    const QString text = translate(english);
    if (QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole)) {
        if (auto* label = qobject_cast<QLabel*>(item->widget())) label->setText(text);
    }
    // A QLabel's own name is its text, so value labels take their row's
    // caption as name explicitly; other fields are named by their buddy.
    if (QLayoutItem* item = form->itemAt(row, QFormLayout::FieldRole)) {
        // The cast gives null for line edits and combo boxes, which therefore keep the name their
        // buddy label gives them.
        if (auto* value = qobject_cast<QLabel*>(item->widget())) value->setAccessibleName(text);
    }
}

void openWithDesktop(const QUrl& url) { QDesktopServices::openUrl(url); }

}  // namespace

// Every widget and layout gets a Qt parent, directly or when it is added to a layout, so nothing
// here is deleted by hand. The opener is set before any button can be clicked.
SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent), opener_(openWithDesktop) {
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // Lets the content follow the width of the viewport. Otherwise it would keep its own preferred
    // size and the columns would not track the window.
    scroll->setWidgetResizable(true);
    scroll->setContentsMargins(0, 0, 0, 0);
    // No frame and no background of its own: the groups sit on the window's
    // background as on every other page.
    scroll->setFrameShape(QFrame::NoFrame);
    // Every control inside is a tab stop and the area scrolls to the focused
    // one, so the area itself need not take focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    pageLayout->addWidget(scroll);

    auto* content = new QWidget(scroll);
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(kGridSpacing);
    // Equal stretch for both columns is what allows fitForms() to take half of the usable width as
    // the width of a column.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    // Wallet Details.
    detailsGroup_ = new QGroupBox(content);
    detailsForm_ = makeForm(detailsGroup_);
    // This form handles narrow widths by itself: fields take the spare width, and a row whose
    // field does not fit beside its label moves the field below it. fitForms() leaves it alone.
    detailsForm_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    detailsForm_->setRowWrapPolicy(QFormLayout::WrapLongRows);
    version_ = makeValueLabel("walletVersion", detailsGroup_);
    walletPathValue_ = makeValueLabel("walletPath", detailsGroup_);
    walletPathValue_->setWordWrap(true);
    walletPathValue_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    walletState_ = makeValueLabel("walletState", detailsGroup_);
    nodeLine_ = makeValueLabel("nodeStatus", detailsGroup_);
    nodeLine_->setWordWrap(true);
    nodeLine_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    openWalletFile_ = makeButton("openWalletFile", detailsGroup_);
    openBackupFolder_ = makeButton("openBackupFolder", detailsGroup_);
    auto* openRow = new QHBoxLayout;
    openRow->setSpacing(8);
    openRow->addWidget(openWalletFile_);
    openRow->addWidget(openBackupFolder_);
    openRow->addStretch(1);
    // Row labels are set by retranslate(); QFormLayout makes each the buddy
    // of its field.
    detailsForm_->addRow(QStringLiteral("Wallet Version"), version_);
    detailsForm_->addRow(QStringLiteral("Wallet Path"), walletPathValue_);
    detailsForm_->addRow(QStringLiteral("Wallet State"), walletState_);
    detailsForm_->addRow(QStringLiteral("Node"), nodeLine_);
    detailsForm_->addRow(QString(), openRow);
    grid->addWidget(detailsGroup_, 0, 0);

    // Appearance.
    appearanceGroup_ = new QGroupBox(content);
    appearanceForm_ = makeForm(appearanceGroup_);
    appearanceHint_ = new QLabel(appearanceGroup_);
    appearanceHint_->setWordWrap(true);
    appearanceHint_->setStyleSheet(QStringLiteral("color: #475569;"));
    language_ = new QComboBox(appearanceGroup_);
    language_->setObjectName(QStringLiteral("languageSelector"));
    // The width hint comes from a fixed length of 8 characters instead of the longest entry, so
    // rebuilding the entries does not change the width the column asks for.
    language_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    language_->setMinimumContentsLength(8);
    // The hint spans the form as row 0, which makes Language row 1; retranslate() uses that
    // number.
    appearanceForm_->addRow(appearanceHint_);
    appearanceForm_->addRow(QStringLiteral("Language"), language_);
    grid->addWidget(appearanceGroup_, 0, 1);

    // Wallet Security.
    securityGroup_ = new QGroupBox(content);
    securityForm_ = makeForm(securityGroup_);
    newPassphrase_ = makePasswordEdit("newPassphrase", securityGroup_);
    currentPassphrase_ = makePasswordEdit("currentPassphrase", securityGroup_);
    replacementPassphrase_ = makePasswordEdit("replacementPassphrase", securityGroup_);
    encryptWallet_ = makeButton("encryptWallet", securityGroup_);
    changePassphrase_ = makeButton("changePassphrase", securityGroup_);
    auto* securityButtons = new QHBoxLayout;
    securityButtons->setSpacing(8);
    securityButtons->addWidget(encryptWallet_);
    securityButtons->addWidget(changePassphrase_);
    securityButtons->addStretch(1);
    securityForm_->addRow(QStringLiteral("New Passphrase"), newPassphrase_);
    securityForm_->addRow(QStringLiteral("Current Passphrase"), currentPassphrase_);
    securityForm_->addRow(QStringLiteral("Replacement Passphrase"), replacementPassphrase_);
    // The buttons span the form: beside the long labels they would make the
    // column, and with it the page, wider than the window.
    securityForm_->addRow(securityButtons);
    grid->addWidget(securityGroup_, 1, 0);

    // Import Private Key.
    importGroup_ = new QGroupBox(content);
    importForm_ = makeForm(importGroup_);
    importLabel_ = makeLineEdit("importLabel", importGroup_);
    importKeyHex_ = makePasswordEdit("importPrivateKeyHex", importGroup_);
    importPassphrase_ = makePasswordEdit("importPassphrase", importGroup_);
    importKey_ = makeButton("importKey", importGroup_);
    auto* importButtons = new QHBoxLayout;
    importButtons->addWidget(importKey_);
    importButtons->addStretch(1);
    importForm_->addRow(QStringLiteral("Label"), importLabel_);
    importForm_->addRow(QStringLiteral("Private Key Hex"), importKeyHex_);
    importForm_->addRow(QStringLiteral("Passphrase"), importPassphrase_);
    importForm_->addRow(QString(), importButtons);
    grid->addWidget(importGroup_, 1, 1);

    // Archived Backups.
    backupsGroup_ = new QGroupBox(content);
    auto* backupsLayout = new QVBoxLayout(backupsGroup_);
    backups_ = new QListWidget(backupsGroup_);
    backups_->setObjectName(QStringLiteral("archivedBackups"));
    backups_->setMinimumHeight(128);
    backupsLayout->addWidget(backups_);
    // The list takes row 2 across both columns. The empty row 3 below it gets all the stretch, so
    // spare height collects at the bottom instead of pulling the groups apart.
    grid->addWidget(backupsGroup_, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);

    // setWidget() takes ownership of the content and turns its background filling on, so the two
    // calls that turn filling off have to come after it.
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);

    // Reading order: the left column's group before the right one's, row by
    // row, as the grid shows them.
    setTabOrder(openWalletFile_, openBackupFolder_);
    // Each call places its second widget right after its first, so the calls form one chain. A new
    // control needs the link at its position split in two.
    setTabOrder(openBackupFolder_, language_);
    setTabOrder(language_, newPassphrase_);
    setTabOrder(newPassphrase_, currentPassphrase_);
    setTabOrder(currentPassphrase_, replacementPassphrase_);
    setTabOrder(replacementPassphrase_, encryptWallet_);
    setTabOrder(encryptWallet_, changePassphrase_);
    setTabOrder(changePassphrase_, importLabel_);
    setTabOrder(importLabel_, importKeyHex_);
    setTabOrder(importKeyHex_, importPassphrase_);
    setTabOrder(importPassphrase_, importKey_);
    setTabOrder(importKey_, backups_);

    // currentIndexChanged also fires when code changes the selection. That is why showLanguage()
    // and rebuildLanguageSelector() block the selector's signals: filling it must not look like a
    // choice by the user.
    connect(language_, &QComboBox::currentIndexChanged, this, &SettingsPage::onLanguageActivated);
    connect(openWalletFile_, &QPushButton::clicked, this, &SettingsPage::openWalletFile);
    connect(openBackupFolder_, &QPushButton::clicked, this, &SettingsPage::openBackupFolder);
    // The fields are read at the moment of the click. Encrypting takes its passphrase from the New
    // Passphrase field, while changing it uses the Current and Replacement fields.
    connect(encryptWallet_, &QPushButton::clicked, this,
            [this] { emit encryptWalletRequested(newPassphrase_->text()); });
    connect(changePassphrase_, &QPushButton::clicked, this, [this] {
        emit changePassphraseRequested(currentPassphrase_->text(), replacementPassphrase_->text());
    });
    connect(importKey_, &QPushButton::clicked, this, [this] {
        emit importPrivateKeyRequested(importLabel_->text(), importKeyHex_->text(),
                                       importPassphrase_->text());
    });

    // Must stay last, since it dereferences the widgets created above. With no overview held yet,
    // the path, state and node values remain blank.
    retranslate();
}

// The argument can be overview_ itself, because retranslate() passes the held record back in to
// have it shown again. Everything below reads the member, so both kinds of call take the same
// path.
void SettingsPage::setOverview(const Overview& overview) {
    overview_ = overview;
    hasOverview_ = true;
    const WalletSummary& wallet = overview_.wallet;
    // The two paths are kept for the open buttons, which do nothing while their path is empty.
    walletPath_ = wallet.path;
    backupDir_ = wallet.backup_dir;
    showValue(walletPathValue_, wallet.path);

    QString state;
    // Existence is tested first, because the encrypted flag has no meaning without a wallet.
    // "Ready" thus stands for a wallet that exists and is not encrypted.
    if (!wallet.exists) {
        state = translate(QStringLiteral("No wallet created yet"));
    } else {
        state = translate(wallet.encrypted ? QStringLiteral("Encrypted") : QStringLiteral("Ready"));
    }
    showValue(walletState_, state);

    const NodeStatus& node = overview_.node;
    // The values go into a single arg() call, which replaces all placeholders in one pass, so a
    // percent sign in the network name cannot be taken for a later placeholder. Network "main",
    // height 1200, 8 peers and 3 mempool entries give "main at height 1200 (8 peers, mempool 3)"
    // in English.
    QString nodeText = node.online
                           ? translate(QStringLiteral("%1 at height %2 (%3 peers, mempool %4)"))
                                 .arg(node.network, QString::number(node.best_height),
                                      QString::number(node.peer_count), QString::number(node.mempool_size))
                           : translate(QStringLiteral("Offline"));
    // An error is appended whether or not the node is online, so an offline node with the error
    // "timeout" reads "Offline - timeout".
    if (!node.error.isEmpty()) nodeText += translate(QStringLiteral(" - %1")).arg(node.error);
    showValue(nodeLine_, nodeText);

    // The list is refilled from scratch each time, so entries do not pile up, but a selection made
    // in it is lost with every new overview.
    backups_->clear();
    for (const BackupInfo& backup : wallet.backups) {
        backups_->addItem(translate(QStringLiteral("%1  (%2 bytes)"))
                              .arg(backup.name, QString::number(backup.size_bytes)));
    }
}

void SettingsPage::showLanguage(const QString& code) {
    selectedLanguage_ = normalizeLanguageCode(code);
    // Keeps the change of selection from reaching onLanguageActivated(). If no entry carries the
    // code, the first one, English, is selected.
    const QSignalBlocker blocker(language_);
    if (!selectEntryByData(language_, selectedLanguage_)) language_->setCurrentIndex(0);
}

void SettingsPage::retranslate() {
    detailsGroup_->setTitle(translate(QStringLiteral("Wallet Details")));
    appearanceGroup_->setTitle(translate(QStringLiteral("Appearance")));
    securityGroup_->setTitle(translate(QStringLiteral("Wallet Security")));
    importGroup_->setTitle(translate(QStringLiteral("Import Private Key")));
    backupsGroup_->setTitle(translate(QStringLiteral("Archived Backups")));

    // Numbers count the form's rows from 0 in the order they were added. The button rows are left
    // out because they have no caption to translate.
    setRowLabel(detailsForm_, 0, QStringLiteral("Wallet Version"));
    setRowLabel(detailsForm_, 1, QStringLiteral("Wallet Path"));
    setRowLabel(detailsForm_, 2, QStringLiteral("Wallet State"));
    setRowLabel(detailsForm_, 3, QStringLiteral("Node"));
    setRowLabel(appearanceForm_, 1, QStringLiteral("Language"));
    setRowLabel(securityForm_, 0, QStringLiteral("New Passphrase"));
    setRowLabel(securityForm_, 1, QStringLiteral("Current Passphrase"));
    setRowLabel(securityForm_, 2, QStringLiteral("Replacement Passphrase"));
    setRowLabel(importForm_, 0, QStringLiteral("Label"));
    setRowLabel(importForm_, 1, QStringLiteral("Private Key Hex"));
    setRowLabel(importForm_, 2, QStringLiteral("Passphrase"));
    appearanceHint_->setText(translate(kHint));

    openWalletFile_->setText(translate(QStringLiteral("Open Wallet File")));
    openBackupFolder_->setText(translate(QStringLiteral("Open Backup Folder")));
    encryptWallet_->setText(translate(QStringLiteral("Encrypt Wallet")));
    changePassphrase_->setText(translate(QStringLiteral("Change Passphrase")));
    importKey_->setText(translate(QStringLiteral("Import Key")));

    newPassphrase_->setPlaceholderText(translate(QStringLiteral("New Passphrase")));
    currentPassphrase_->setPlaceholderText(translate(QStringLiteral("Current Passphrase")));
    replacementPassphrase_->setPlaceholderText(translate(QStringLiteral("Replacement Passphrase")));
    importLabel_->setPlaceholderText(translate(QStringLiteral("Label")));
    importKeyHex_->setPlaceholderText(QStringLiteral("hex..."));
    importPassphrase_->setPlaceholderText(translate(QStringLiteral("Passphrase")));
    // The list has no label beside it; the group title names it.
    backups_->setAccessibleName(translate(QStringLiteral("Archived Backups")));

    showValue(version_, versionText(build::version()));
    rebuildLanguageSelector();
    // The state, node and backup texts contain translated words, so they are built again from the
    // record. The flag keeps a default-constructed record from being presented as facts about a
    // wallet.
    if (hasOverview_) setOverview(overview_);
    // The labels' widths change with the language.
    fitForms();
}

void SettingsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitForms();
}

// Chooses between labels beside and labels above the fields, separately for each of the two forms,
// so one may wrap while the other does not.
void SettingsPage::fitForms() {
    // The two columns share the page's width equally, less the vertical
    // scroll bar and the gap between them.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Room for the scroll bar is always deducted, shown or not, so the outcome depends on the page
    // width alone and cannot flip when the bar appears. A page 800 wide with a bar of 16 gives
    // (800 - 16 - 12) / 2 = 386.
    const int column = (width() - scrollBar - kGridSpacing) / 2;
    for (QFormLayout* form : {securityForm_, importForm_}) {
        int labelWidth = 0;
        for (int row = 0; row < form->rowCount(); ++row) {
            // The row that holds only buttons has no label item and does not count. Size hints are
            // used instead of current widths because they stay the same whichever wrap policy is
            // active.
            if (QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole)) {
                labelWidth = std::max(labelWidth, label->sizeHint().width());
            }
        }
        const QMargins inner = form->contentsMargins();
        const QMargins frame = form->parentWidget()->contentsMargins();
        // With a widest label of 170, spacing 12, field 140, inner margins 9 + 9 and frame 1 + 1,
        // the need is 342, which fits a column of 386. A label of 220 raises it to 392 and puts
        // the labels above the fields.
        const int needed = labelWidth + form->horizontalSpacing() + kMinimumFieldWidth +
                           inner.left() + inner.right() + frame.left() + frame.right();
        const auto policy = needed > column ? QFormLayout::WrapAllRows : QFormLayout::DontWrapRows;
        // A resize that stays on the same side of the threshold leaves the form's policy
        // untouched.
        if (form->rowWrapPolicy() != policy) form->setRowWrapPolicy(policy);
    }
}

void SettingsPage::setUrlOpener(UrlOpener opener) {
    // Calling an empty std::function throws, so the default takes its place and opener_ can be
    // called without a check.
    opener_ = opener ? std::move(opener) : UrlOpener(openWithDesktop);
}

// Trimming comes first, so a version of nothing but blanks also gives "dev", and " 1.4.0 " becomes
// "v1.4.0".
QString SettingsPage::versionText(const QString& version) {
    const QString trimmed = version.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("dev");
    if (trimmed.startsWith(QLatin1Char('v'))) return trimmed;
    return QStringLiteral("v%1").arg(trimmed);
}

void SettingsPage::rebuildLanguageSelector() {
    // Read before clear(), which resets the current index to -1. On the first call the selector is
    // still empty and this is already -1.
    const int previousRow = language_->currentIndex();
    const QSignalBlocker blocker(language_);
    language_->clear();
    for (const QString& code : {QStringLiteral("en"), QStringLiteral("zh_CN")}) {
        // The display name is what the user sees; the code travels as item data, which the lookups
        // and onLanguageActivated() use.
        language_->addItem(languageDisplayName(code), code);
    }
    // Until a language has been shown or picked, English is displayed without being stored in
    // selectedLanguage_.
    const QString wanted = selectedLanguage_.isEmpty() ? QStringLiteral("en") : selectedLanguage_;
    if (!selectEntryByData(language_, wanted)) {
        // The old row is reused only if it exists in the new list; otherwise the first entry is
        // taken.
        language_->setCurrentIndex(previousRow >= 0 && previousRow < language_->count() ? previousRow : 0);
    }
}

void SettingsPage::onLanguageActivated(int index) {
    const QString code = language_->itemData(index).toString();
    // An index of -1 has no data and yields an empty code, so a selector without a selection emits
    // nothing. Neither does a return to the language already stored.
    if (code.isEmpty() || code == selectedLanguage_) return;
    // Stored before emitting, so a receiver that calls retranslate() or showLanguage() straight
    // away finds the new language selected.
    selectedLanguage_ = code;
    emit appLanguageChanged(code);
}

void SettingsPage::openWalletFile() {
    if (walletPath_.isEmpty()) return;
    // fromLocalFile() treats the text as a path and not as a URL, so characters such as "#" in a
    // file name stay part of the name.
    opener_(QUrl::fromLocalFile(walletPath_));
}

void SettingsPage::openBackupFolder() {
    // Covers a click before the first overview as well as a record without a backup folder.
    if (backupDir_.isEmpty()) return;
    opener_(QUrl::fromLocalFile(backupDir_));
}

}  // namespace vltqt
