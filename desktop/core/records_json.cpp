/*
 * Turns parsed JSON replies into plain record structs, working from the outside in. A reply body
 * becomes a QJsonObject through topLevelObject, a record reader looks up its keys there, and small
 * value converters turn what is found into C++ types. Nested objects go to the reader of their own
 * record, and arrays of objects go through listFromJson, which is handed that reader as a function
 * pointer. A missing key arrives as an undefined QJsonValue, which the converters treat like a
 * wrong type, so no reader tests for presence. No state is kept between calls.
 */
#include "core/records_json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

namespace vltqt {

namespace {

// Builds a list with one record per array element, in array order; an
// element that is not an object is read as an empty object, so it still
// counts.
template <typename Record>
QList<Record> listFromJson(const QJsonValue& value, Record (*read)(const QJsonObject&)) {
    QList<Record> out;
    // A value that is not an array gives an empty array here, so the caller receives an empty list
    // and cannot tell it from "[]".
    const QJsonArray array = value.toArray();
    out.reserve(array.size());
    for (const QJsonValue& element : array) out.append(read(element.toObject()));
    return out;
}

}  // namespace

// An integral value written as 3.0 reads as 3, while 3.5 and the text "3" both read as 0.
int intFromJson(const QJsonValue& value) {
    // toInteger() yields its default for a fraction or a number beyond
    // 64 bits; 0 is also the value to use for those, so no sentinel is needed.
    const qint64 wide = value.toInteger(0);
    // The range is tested on the 64-bit value because narrowing first would wrap: 4294967297 would
    // turn into 1 instead of being rejected. 2147483647 is the largest number that passes.
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) return 0;
    return static_cast<int>(wide);
}

// Used for amounts and sizes, where 3000000000 is valid but would read as 0 through intFromJson.
// Reading the integer directly, without going through a double, also keeps values above 2^53
// exact, such as 9007199254740993.
qint64 int64FromJson(const QJsonValue& value) { return value.toInteger(0); }

// There is no coercion: the number 1 and the text "true" both read as false.
bool boolFromJson(const QJsonValue& value) { return value.toBool(false); }

// Numbers are not formatted into text, so 12 gives an empty string, just as a missing key does.
QString textFromJson(const QJsonValue& value) { return value.toString(); }

QDateTime dateTimeFromJson(const QJsonValue& value) {
    // A missing or null timestamp ends here as an invalid QDateTime. Unlike the number readers,
    // whose 0 may also be real data, this lets a caller detect absence with isValid().
    if (!value.isString()) return {};
    // The service writes RFC 3339 with up to nine fraction digits; Qt keeps
    // milliseconds, which is all the pages show.
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

// Does not go through listFromJson, which would turn each text element into an empty object.
// Positions are kept: ["a", 5, "b"] gives "a", "", "b".
QStringList textListFromJson(const QJsonValue& value) {
    QStringList out;
    const QJsonArray array = value.toArray();
    out.reserve(array.size());
    for (const QJsonValue& element : array) out.append(element.toString());
    return out;
}

// As in the other record readers, each listed field is assigned whatever its converter returns, so
// an initializer in the struct for such a field does not survive a missing key.
KeySummary keySummaryFromJson(const QJsonObject& o) {
    KeySummary r;
    r.label = textFromJson(o.value(QLatin1String("label")));
    r.address = textFromJson(o.value(QLatin1String("address")));
    r.pubkey_hex = textFromJson(o.value(QLatin1String("pubkey_hex")));
    r.created_at = dateTimeFromJson(o.value(QLatin1String("created_at")));
    return r;
}

BackupInfo backupInfoFromJson(const QJsonObject& o) {
    BackupInfo r;
    r.name = textFromJson(o.value(QLatin1String("name")));
    r.path = textFromJson(o.value(QLatin1String("path")));
    r.size_bytes = int64FromJson(o.value(QLatin1String("size_bytes")));
    r.created_at = dateTimeFromJson(o.value(QLatin1String("created_at")));
    return r;
}

WalletSummary walletSummaryFromJson(const QJsonObject& o) {
    WalletSummary r;
    r.exists = boolFromJson(o.value(QLatin1String("exists")));
    r.path = textFromJson(o.value(QLatin1String("path")));
    r.backup_dir = textFromJson(o.value(QLatin1String("backup_dir")));
    r.network = textFromJson(o.value(QLatin1String("network")));
    r.encrypted = boolFromJson(o.value(QLatin1String("encrypted")));
    // Taken from its own key and not compared with the length of the keys list read below, so the
    // two can differ if the reply says so.
    r.key_count = intFromJson(o.value(QLatin1String("key_count")));
    r.address_hint = textFromJson(o.value(QLatin1String("address_hint")));
    r.created_at = dateTimeFromJson(o.value(QLatin1String("created_at")));
    r.keys = listFromJson(o.value(QLatin1String("keys")), &keySummaryFromJson);
    r.backups = listFromJson(o.value(QLatin1String("backups")), &backupInfoFromJson);
    return r;
}

UTXO utxoFromJson(const QJsonObject& o) {
    UTXO r;
    r.address = textFromJson(o.value(QLatin1String("address")));
    r.tx_hash = textFromJson(o.value(QLatin1String("tx_hash")));
    // 0 is both the fallback and a valid output index, so a missing vout looks like the first
    // output of the transaction.
    r.vout = intFromJson(o.value(QLatin1String("vout")));
    r.value = int64FromJson(o.value(QLatin1String("value")));
    r.height = intFromJson(o.value(QLatin1String("height")));
    r.coinbase = boolFromJson(o.value(QLatin1String("coinbase")));
    r.mature = boolFromJson(o.value(QLatin1String("mature")));
    r.pending = boolFromJson(o.value(QLatin1String("pending")));
    return r;
}

// The totals are copied from the reply, not summed from utxos; an absent total stays 0 even when
// outputs are listed.
Balance balanceFromJson(const QJsonObject& o) {
    Balance r;
    r.total = int64FromJson(o.value(QLatin1String("total")));
    r.spendable = int64FromJson(o.value(QLatin1String("spendable")));
    r.immature = int64FromJson(o.value(QLatin1String("immature")));
    r.pending = int64FromJson(o.value(QLatin1String("pending")));
    r.utxo_count = intFromJson(o.value(QLatin1String("utxo_count")));
    r.best_height = intFromJson(o.value(QLatin1String("best_height")));
    r.best_hash = textFromJson(o.value(QLatin1String("best_hash")));
    r.utxos = listFromJson(o.value(QLatin1String("utxos")), &utxoFromJson);
    return r;
}

HistoryEntry historyEntryFromJson(const QJsonObject& o) {
    HistoryEntry r;
    r.tx_hash = textFromJson(o.value(QLatin1String("tx_hash")));
    r.height = intFromJson(o.value(QLatin1String("height")));
    r.pending = boolFromJson(o.value(QLatin1String("pending")));
    r.coinbase = boolFromJson(o.value(QLatin1String("coinbase")));
    r.received = int64FromJson(o.value(QLatin1String("received")));
    r.sent = int64FromJson(o.value(QLatin1String("sent")));
    // Not derived from the two fields above: with received 500, sent 200 and no net key, the
    // result is 0, not 300.
    r.net = int64FromJson(o.value(QLatin1String("net")));
    r.addresses = textListFromJson(o.value(QLatin1String("addresses")));
    return r;
}

UpstreamProfile upstreamProfileFromJson(const QJsonObject& o) {
    UpstreamProfile r;
    r.id = textFromJson(o.value(QLatin1String("id")));
    r.name = textFromJson(o.value(QLatin1String("name")));
    r.url = textFromJson(o.value(QLatin1String("url")));
    r.source = textFromJson(o.value(QLatin1String("source")));
    return r;
}

// The active profile is given by active_id and active_url as received; neither is looked up in
// profiles, so a match is not guaranteed.
UpstreamSettings upstreamSettingsFromJson(const QJsonObject& o) {
    UpstreamSettings r;
    r.config_path = textFromJson(o.value(QLatin1String("config_path")));
    r.active_id = textFromJson(o.value(QLatin1String("active_id")));
    r.active_url = textFromJson(o.value(QLatin1String("active_url")));
    r.profiles = listFromJson(o.value(QLatin1String("profiles")), &upstreamProfileFromJson);
    return r;
}

// An empty object gives online false, zero counts and an empty error, so a reply without node data
// reads as an offline node with no reason given.
NodeStatus nodeStatusFromJson(const QJsonObject& o) {
    NodeStatus r;
    r.online = boolFromJson(o.value(QLatin1String("online")));
    r.endpoint = textFromJson(o.value(QLatin1String("endpoint")));
    r.network = textFromJson(o.value(QLatin1String("network")));
    r.best_height = intFromJson(o.value(QLatin1String("best_height")));
    r.best_hash = textFromJson(o.value(QLatin1String("best_hash")));
    r.mempool_size = intFromJson(o.value(QLatin1String("mempool_size")));
    r.peer_count = intFromJson(o.value(QLatin1String("peer_count")));
    r.error = textFromJson(o.value(QLatin1String("error")));
    return r;
}

Overview overviewFromJson(const QJsonObject& o) {
    Overview r;
    // toObject() gives an empty object when the part is missing or not an object, so the reader
    // still runs and fills a complete record; here that means exists is false and both lists are
    // empty.
    r.wallet = walletSummaryFromJson(o.value(QLatin1String("wallet")).toObject());
    r.balance = balanceFromJson(o.value(QLatin1String("balance")).toObject());
    r.history = listFromJson(o.value(QLatin1String("history")), &historyEntryFromJson);
    r.rpc_url = textFromJson(o.value(QLatin1String("rpc_url")));
    r.upstream = upstreamSettingsFromJson(o.value(QLatin1String("upstream")).toObject());
    r.node = nodeStatusFromJson(o.value(QLatin1String("node")).toObject());
    return r;
}

TxInputDetail txInputDetailFromJson(const QJsonObject& o) {
    TxInputDetail r;
    r.prev_tx_hash = textFromJson(o.value(QLatin1String("prev_tx_hash")));
    // Limited to the signed 32-bit range like other indexes: 4294967295 reads as 0.
    r.prev_vout = intFromJson(o.value(QLatin1String("prev_vout")));
    r.address = textFromJson(o.value(QLatin1String("address")));
    r.value = int64FromJson(o.value(QLatin1String("value")));
    r.wallet_owned = boolFromJson(o.value(QLatin1String("wallet_owned")));
    return r;
}

TxOutputDetail txOutputDetailFromJson(const QJsonObject& o) {
    TxOutputDetail r;
    r.index = intFromJson(o.value(QLatin1String("index")));
    r.address = textFromJson(o.value(QLatin1String("address")));
    r.value = int64FromJson(o.value(QLatin1String("value")));
    r.wallet_owned = boolFromJson(o.value(QLatin1String("wallet_owned")));
    r.spent = boolFromJson(o.value(QLatin1String("spent")));
    return r;
}

// Reads the same eight keys as historyEntryFromJson, then adds the chain position and the input
// and output lists. A key renamed in the reply has to be changed in both readers.
TransactionDetail transactionDetailFromJson(const QJsonObject& o) {
    TransactionDetail r;
    r.tx_hash = textFromJson(o.value(QLatin1String("tx_hash")));
    r.height = intFromJson(o.value(QLatin1String("height")));
    r.pending = boolFromJson(o.value(QLatin1String("pending")));
    r.coinbase = boolFromJson(o.value(QLatin1String("coinbase")));
    r.received = int64FromJson(o.value(QLatin1String("received")));
    r.sent = int64FromJson(o.value(QLatin1String("sent")));
    r.net = int64FromJson(o.value(QLatin1String("net")));
    r.confirmations = intFromJson(o.value(QLatin1String("confirmations")));
    r.best_height = intFromJson(o.value(QLatin1String("best_height")));
    r.addresses = textListFromJson(o.value(QLatin1String("addresses")));
    r.inputs = listFromJson(o.value(QLatin1String("inputs")), &txInputDetailFromJson);
    r.outputs = listFromJson(o.value(QLatin1String("outputs")), &txOutputDetailFromJson);
    return r;
}

MultiSigPreviewResult multiSigPreviewResultFromJson(const QJsonObject& o) {
    MultiSigPreviewResult r;
    // Neither number is checked against the other or against the length of pubkeys.
    r.required = intFromJson(o.value(QLatin1String("required")));
    r.participants = intFromJson(o.value(QLatin1String("participants")));
    r.pubkeys = textListFromJson(o.value(QLatin1String("pubkeys")));
    r.address = textFromJson(o.value(QLatin1String("address")));
    r.script_hash = textFromJson(o.value(QLatin1String("script_hash")));
    r.redeem_script = textFromJson(o.value(QLatin1String("redeem_script")));
    r.p2sh_script = textFromJson(o.value(QLatin1String("p2sh_script")));
    return r;
}

QJsonObject topLevelObject(const QByteArray& body) {
    // No parse error is requested, so malformed text and a literal "{}" give the same empty
    // object, and the record readers then return defaults for both.
    return QJsonDocument::fromJson(body).object();
}

}  // namespace vltqt
