// Client-side records: plain copyable values filled from the JSON replies of
// the wallet service. Every field bears the name of the JSON key it is read
// from; a key that is missing, null or of another JSON type leaves the field
// at its default (0, false, empty text or list, invalid date-time).
//
// Amounts are int64 atoms (1 VLT = 100,000,000 atoms).
//
// The from-JSON readers live in records_json.h so that pages, which only
// show records, never include JSON headers. Safe to copy between threads;
// no shared state.
#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace vltqt {

struct KeySummary {
    QString label;
    QString address;
    QString pubkey_hex;
    QDateTime created_at;
};

struct BackupInfo {
    QString name;
    QString path;
    qint64 size_bytes = 0;
    QDateTime created_at;
};

struct WalletSummary {
    bool exists = false;
    QString path;
    QString backup_dir;
    QString network;
    bool encrypted = false;
    int key_count = 0;
    QString address_hint;
    QDateTime created_at;
    QList<KeySummary> keys;
    QList<BackupInfo> backups;
};

struct UTXO {
    QString address;
    QString tx_hash;
    int vout = 0;
    qint64 value = 0;
    int height = 0;
    bool coinbase = false;
    bool mature = false;
    bool pending = false;
};

struct Balance {
    qint64 total = 0;
    qint64 spendable = 0;
    qint64 immature = 0;
    qint64 pending = 0;
    int utxo_count = 0;
    int best_height = 0;
    QString best_hash;
    QList<UTXO> utxos;
};

struct HistoryEntry {
    QString tx_hash;
    int height = 0;
    bool pending = false;
    bool coinbase = false;
    qint64 received = 0;
    qint64 sent = 0;
    qint64 net = 0;
    QStringList addresses;
};

struct UpstreamProfile {
    QString id;
    QString name;
    QString url;
    QString source;
};

struct UpstreamSettings {
    QString config_path;
    QString active_id;
    QString active_url;
    QList<UpstreamProfile> profiles;
};

struct NodeStatus {
    bool online = false;
    QString endpoint;
    QString network;
    int best_height = 0;
    QString best_hash;
    int mempool_size = 0;
    int peer_count = 0;
    QString error;
};

// Reply of GET /api/overview.
struct Overview {
    WalletSummary wallet;
    Balance balance;
    QList<HistoryEntry> history;
    QString rpc_url;
    UpstreamSettings upstream;
    NodeStatus node;
};

struct TxInputDetail {
    QString prev_tx_hash;
    int prev_vout = 0;
    QString address;
    qint64 value = 0;
    bool wallet_owned = false;
};

struct TxOutputDetail {
    int index = 0;
    QString address;
    qint64 value = 0;
    bool wallet_owned = false;
    bool spent = false;
};

// Reply of GET /api/tx/<hash>.
struct TransactionDetail {
    QString tx_hash;
    int height = 0;
    bool pending = false;
    bool coinbase = false;
    qint64 received = 0;
    qint64 sent = 0;
    qint64 net = 0;
    int confirmations = 0;
    int best_height = 0;
    QStringList addresses;
    QList<TxInputDetail> inputs;
    QList<TxOutputDetail> outputs;
};

// Reply of POST /api/multisig/preview.
struct MultiSigPreviewResult {
    int required = 0;
    int participants = 0;
    QStringList pubkeys;
    QString address;
    QString script_hash;
    QString redeem_script;
    QString p2sh_script;
};

// Registers the three records that travel as signal arguments under their
// qualified names ("vltqt::Overview", ...). Idempotent; call before the
// first queued connection or QVariant use.
void registerRecordMetaTypes();

}  // namespace vltqt

Q_DECLARE_METATYPE(vltqt::Overview)
Q_DECLARE_METATYPE(vltqt::TransactionDetail)
Q_DECLARE_METATYPE(vltqt::MultiSigPreviewResult)
