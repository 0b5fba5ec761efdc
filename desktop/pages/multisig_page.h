// Multisig page: exports the wallet's own signer data (label, address and
// public key of every key, one line each) and collects the required count and
// public keys of an m-of-n pay-to-script-hash preview.
//
// The page computes nothing: "Preview Multisig Address" emits
// previewRequested(), the window asks the service and hands the result back
// through setPreviewResult(). The page owns the export text of the last
// overview and a copy of the last preview result, which it shows, copies to
// the clipboard and saves to text files through the dialog seam.
//
// GUI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include "core/records.h"

class QFormLayout;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QSpinBox;

namespace vltqt {

class MultisigPage : public QWidget {
    Q_OBJECT

public:
    explicit MultisigPage(QWidget* parent = nullptr);

    // Replaces the export view with one "label address pubkey" line per key
    // of `overview.wallet.keys`, in record order.
    void setOverview(const Overview& overview);

    // Keeps the result and shows its address and scripts.
    void setPreviewResult(const MultiSigPreviewResult& result);

    // Sets every static text again in the current language and shows the
    // kept result again; typed public keys and the required count are kept.
    void retranslate();

    // "label address pubkey\n" per key; empty for a wallet without keys.
    static QString signerExportText(const QList<KeySummary>& keys);

    // The last blank-separated part of every non-empty line of `exportText`,
    // joined with line feeds. Labels may contain blanks.
    static QString publicKeysFromExport(const QString& exportText);

signals:
    // `pubKeys` is the Public Keys text split at every line feed exactly as
    // typed: nothing trimmed, empty lines (also after a trailing line feed)
    // kept as empty entries. The service trims and validates.
    void previewRequested(int required, const QStringList& pubKeys);

private:
    void copyExport();
    void saveExport();
    void useLocalPubkeys();
    void requestPreview();
    void copyAddress();
    void copyScripts();
    void saveResult();
    // Shows a result without scrolling to it (also when re-labelling).
    void showPreview(const MultiSigPreviewResult& result);
    QString previewResultText() const;
    void saveText(const QString& caption, const QString& proposedName,
                  const QString& failureMessage, const QString& text);

    QString exportText_;
    MultiSigPreviewResult preview_;
    bool hasPreview_ = false;

    QScrollArea* scroll_ = nullptr;
    QGroupBox* exportGroup_ = nullptr;
    QGroupBox* previewGroup_ = nullptr;
    QFormLayout* previewForm_ = nullptr;
    QPlainTextEdit* exportView_ = nullptr;
    QSpinBox* required_ = nullptr;
    QPlainTextEdit* pubKeys_ = nullptr;
    QLabel* address_ = nullptr;
    QLabel* scriptHash_ = nullptr;
    QLabel* redeemScript_ = nullptr;
    QLabel* p2shScript_ = nullptr;
};

}  // namespace vltqt
