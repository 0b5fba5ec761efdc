// The Welcome page: the first page of the window's page stack, where the
// user creates a new wallet or restores one from the text of a wallet.json
// file. It sends nothing itself: it emits a request signal that the main
// window turns into the API client's create or restore operation, and the
// window tells it through setWalletState() whether a wallet now exists.
//
// Owns: its widgets, the wallet state of the last overview (exists, path).
// The passphrase, the restore text and the overwrite box keep whatever the
// user entered; the page never clears or validates them.
//
// GUI thread only.
#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vltqt {

class WelcomePage : public QWidget {
    Q_OBJECT

public:
    explicit WelcomePage(QWidget* parent = nullptr);

    // Called with wallet.exists and wallet.path of every overview; locks the
    // create controls while a wallet exists and rewrites the hint line.
    void setWalletState(bool exists, const QString& path);

    // Sets every text again in the current language; typed values stay.
    void retranslate();

signals:
    // The passphrase field's text exactly as typed, possibly empty.
    void createWalletRequested(const QString& passphrase);
    // The restore edit's plain text unchanged (possibly empty) and the state
    // of the overwrite box.
    void restoreWalletRequested(const QString& walletJson, bool overwrite);

private:
    void refreshWalletTexts();
    void loadWalletFile();

    bool walletExists = false;
    QString walletPath;

    QLabel* titleLabel = nullptr;
    QLabel* subtitleLabel = nullptr;
    QGroupBox* createGroup = nullptr;
    QLineEdit* passphraseEdit = nullptr;
    QPushButton* createButton = nullptr;
    QGroupBox* restoreGroup = nullptr;
    QPushButton* loadButton = nullptr;
    QPlainTextEdit* restoreEdit = nullptr;
    QCheckBox* overwriteCheck = nullptr;
    QPushButton* restoreButton = nullptr;
};

}  // namespace vltqt
