// Settings page: facts about the wallet file and the node, the interface
// language, and the inputs of three wallet operations (encrypt, change
// passphrase, import a private key).
//
// The page performs no request. Its four signals go to the window, which
// stores the language or calls the service; the edit fields are never
// cleared. It opens the wallet file and the backup folder with the desktop's
// default handlers through a replaceable opener so tests launch nothing.
//
// GUI thread only.
#pragma once

#include <functional>

#include <QString>
#include <QUrl>
#include <QWidget>

#include "core/records.h"

class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vltqt {

class SettingsPage : public QWidget {
    Q_OBJECT

public:
    // Hands a local file or folder URL to the desktop. The default uses
    // QDesktopServices; its result is ignored, the page reports no failure.
    using UrlOpener = std::function<void(const QUrl&)>;

    explicit SettingsPage(QWidget* parent = nullptr);

    // Keeps the overview and shows its wallet path, wallet state, node line
    // and archived backups.
    void setOverview(const Overview& overview);

    // Shows `code` ("zh..." is Simplified Chinese, anything else English) in
    // the language selector without emitting appLanguageChanged().
    void showLanguage(const QString& code);

    // Sets every text again in the current language, rebuilds the language
    // selector with signals blocked and re-shows the kept overview; typed
    // values are kept and nothing is emitted.
    void retranslate();

    // Replaces the opener of "Open Wallet File" and "Open Backup Folder";
    // an empty function restores the desktop's.
    void setUrlOpener(UrlOpener opener);

    // "v" + the trimmed version; "dev" when empty; unchanged when it already
    // begins with a lower-case v.
    static QString versionText(const QString& version);

signals:
    // The user picked a language other than the one shown.
    void appLanguageChanged(const QString& code);
    // Arguments exactly as typed: neither trimmed nor validated.
    void encryptWalletRequested(const QString& passphrase);
    void changePassphraseRequested(const QString& oldPassphrase, const QString& newPassphrase);
    void importPrivateKeyRequested(const QString& label, const QString& privateKeyHex,
                                   const QString& passphrase);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Puts the labels of the security and import forms above their fields
    // while a column is too narrow for them side by side.
    void fitForms();

    void rebuildLanguageSelector();
    void onLanguageActivated(int index);
    void openWalletFile();
    void openBackupFolder();

    Overview overview_;
    bool hasOverview_ = false;
    QString walletPath_;
    QString backupDir_;
    QString selectedLanguage_;
    UrlOpener opener_;

    QGroupBox* detailsGroup_ = nullptr;
    QGroupBox* appearanceGroup_ = nullptr;
    QGroupBox* securityGroup_ = nullptr;
    QGroupBox* importGroup_ = nullptr;
    QGroupBox* backupsGroup_ = nullptr;
    QFormLayout* detailsForm_ = nullptr;
    QFormLayout* appearanceForm_ = nullptr;
    QFormLayout* securityForm_ = nullptr;
    QFormLayout* importForm_ = nullptr;

    QLabel* version_ = nullptr;
    QLabel* walletPathValue_ = nullptr;
    QLabel* walletState_ = nullptr;
    QLabel* nodeLine_ = nullptr;
    QPushButton* openWalletFile_ = nullptr;
    QPushButton* openBackupFolder_ = nullptr;
    QLabel* appearanceHint_ = nullptr;
    QComboBox* language_ = nullptr;
    QLineEdit* newPassphrase_ = nullptr;
    QLineEdit* currentPassphrase_ = nullptr;
    QLineEdit* replacementPassphrase_ = nullptr;
    QPushButton* encryptWallet_ = nullptr;
    QPushButton* changePassphrase_ = nullptr;
    QLineEdit* importLabel_ = nullptr;
    QLineEdit* importKeyHex_ = nullptr;
    QLineEdit* importPassphrase_ = nullptr;
    QPushButton* importKey_ = nullptr;
    QListWidget* backups_ = nullptr;
};

}  // namespace vltqt
