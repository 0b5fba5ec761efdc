// Readers that fill the client-side records (core/records.h) from the JSON
// replies of the wallet service. Kept apart from records.h so that pages,
// which only show records, never include JSON headers.
//
// The readers never fail. A key that is missing, null or of another JSON type
// leaves its field at the default; a list element that is not an object still
// yields one record of defaults, so list lengths always match the reply.
//
// Pure functions over their arguments; safe to call from any thread.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include "core/records.h"

namespace vltqt {

// Value conversions shared by every record reader.

// An integral JSON number that fits 32 bits, else 0.
int intFromJson(const QJsonValue& value);
// An integral JSON number that fits 64 bits, else 0.
qint64 int64FromJson(const QJsonValue& value);
// A JSON boolean, else false.
bool boolFromJson(const QJsonValue& value);
// A JSON text, else empty.
QString textFromJson(const QJsonValue& value);
// A JSON text holding an ISO 8601 date-time; its offset is kept. Invalid
// for anything else, an unparsable text included.
QDateTime dateTimeFromJson(const QJsonValue& value);
// A JSON array of texts; an element that is not a text gives an empty text.
QStringList textListFromJson(const QJsonValue& value);

// Top-level replies: GET /api/overview, GET /api/tx/<hash> and
// POST /api/multisig/preview.
Overview overviewFromJson(const QJsonObject& object);
TransactionDetail transactionDetailFromJson(const QJsonObject& object);
MultiSigPreviewResult multiSigPreviewResultFromJson(const QJsonObject& object);

// The parts, for callers and tests that hold one of them.
WalletSummary walletSummaryFromJson(const QJsonObject& object);
KeySummary keySummaryFromJson(const QJsonObject& object);
BackupInfo backupInfoFromJson(const QJsonObject& object);
Balance balanceFromJson(const QJsonObject& object);
UTXO utxoFromJson(const QJsonObject& object);
HistoryEntry historyEntryFromJson(const QJsonObject& object);
UpstreamSettings upstreamSettingsFromJson(const QJsonObject& object);
UpstreamProfile upstreamProfileFromJson(const QJsonObject& object);
NodeStatus nodeStatusFromJson(const QJsonObject& object);
TxInputDetail txInputDetailFromJson(const QJsonObject& object);
TxOutputDetail txOutputDetailFromJson(const QJsonObject& object);

// The top-level object of a reply body; an empty object when the body is
// not a JSON object (not JSON at all, or an array).
QJsonObject topLevelObject(const QByteArray& body);

}  // namespace vltqt
