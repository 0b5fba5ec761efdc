// The readers that fill the client records from the service's JSON: value
// conversions, whole replies as the service writes them, and the defaults
// that wrong, missing and malformed parts leave behind.
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaType>
#include <QTest>
#include <QTimeZone>
#include <QVariant>

#include "core/records.h"
#include "core/records_json.h"

using namespace vltqt;

// Declared ahead of the JSON fixtures: moc takes the "//" of a URL inside a
// raw string literal for a comment and would lose a class declared after it.
class RecordsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the slot of the same name plus "_data" and runs it once for each
    // row of that table. The two names must be changed together, or the test finds no rows to
    // fetch from.
    void intFieldsTakeIntegralNumbersThatFit32Bits_data();
    void intFieldsTakeIntegralNumbersThatFit32Bits();
    void int64FieldsTakeIntegralNumbers_data();
    void int64FieldsTakeIntegralNumbers();
    void dateTimesAreIso8601WithTheirOffset_data();
    void dateTimesAreIso8601WithTheirOffset();
    void textsAndBooleansTakeOnlyTheirOwnType();
    void textListsKeepTheirLengthWithEmptyTextsForNonTexts();

    void overviewReplyFillsEveryRecord();
    void nonObjectListElementsYieldDefaultRecords();
    void unparsableCreatedAtLeavesOnlyThatFieldInvalid();
    void partsOfTheWrongTypeLeaveDefaults();
    void transactionDetailReplyFillsInputsAndOutputs();
    void multisigPreviewReplyFillsItsRecord();
    void topLevelObjectIsEmptyForAnythingButAnObject_data();
    void topLevelObjectIsEmptyForAnythingButAnObject();

    void signalRecordsAreKnownUnderTheirQualifiedNames();
};

namespace {

// The value of "v" in `{"v": <fragment>}`; an empty fragment means the key
// is missing.
QJsonValue valueOf(const QByteArray& fragment) {
    // Looking up a key in an empty object gives an undefined value, which is what a reader sees
    // for an absent key and is distinct from null. Building the text instead would give {"v":},
    // which doesn't parse.
    if (fragment.isEmpty()) return QJsonObject{}.value(QLatin1String("v"));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson("{\"v\":" + fragment + "}", &error);
    // A fixture that doesn't parse is a mistake in the test, so it ends the whole program and
    // names the fragment instead of passing on a value that looks like a missing key.
    if (error.error != QJsonParseError::NoError) qFatal("bad fixture %s", fragment.constData());
    return doc.object().value(QLatin1String("v"));
}

// Stops on bad text as well as on valid JSON that isn't an object. Without this a mistyped fixture
// would turn into an empty object, and the tests that expect defaults would pass for the wrong
// reason.
QJsonObject objectOf(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) qFatal("bad fixture");
    return doc.object();
}

// An overview as `vltwallet serve` writes it for a funded simnet wallet:
// times with nanoseconds, a null backup list, keys the client ignores.
constexpr char kOverviewReply[] = R"({
  "wallet": {"exists": true, "path": "/home/u/.vltwallet/simnet/wallet.json",
             "backup_dir": "/home/u/.vltwallet/simnet/wallet-backups", "network": "simnet",
             "encrypted": true, "created_at": "2026-06-01T08:15:00.1234567Z", "key_count": 2,
             "keys": [{"label": "default", "address": "Ssa1", "pubkey_hex": "02aa",
                       "created_at": "2026-06-01T08:15:00Z"},
                      {"label": "", "address": "Ssa2", "pubkey_hex": "03bb",
                       "created_at": "2026-06-01T16:15:01+08:00"}],
             "address_hint": "Ss...", "backups": null},
  "balance": {"total": 2100000000000000, "spendable": 4750000000, "immature": 9500000000,
              "pending": -150000000, "utxo_count": 3, "best_height": 12, "best_hash": "00ff",
              "utxos": [{"address": "Ssa1", "tx_hash": "aa", "vout": 1, "value": 4750000000,
                         "height": 3, "coinbase": true, "mature": true, "pending": false}]},
  "history": [{"tx_hash": "bb", "height": 0, "pending": true, "coinbase": false,
               "received": 100, "sent": 250, "net": -150, "addresses": ["Ssa1", "Ssx9"]}],
  "rpc_url": "http://127.0.0.1:19556",
  "upstream": {"config_path": "/home/u/.vltwallet/simnet/upstreams.json", "active_id": "local-node",
               "active_url": "http://127.0.0.1:19556",
               "profiles": [{"id": "local-node", "name": "Official RPC",
                             "url": "http://127.0.0.1:19556", "source": "official",
                             "last_used_at": "0001-01-01T00:00:00Z"}]},
  "node": {"online": true, "endpoint": "http://127.0.0.1:19556", "network": "simnet",
           "best_height": 12, "best_hash": "00ff", "mempool_size": 1, "peer_count": 0,
           "scanned_at": "2026-06-01T08:16:00Z"}
})";

}  // namespace

// The rows sit on both sides of each boundary. Whatever can't be held exactly in an int is
// expected as 0, neither clamped to the limit nor rounded.
void RecordsTest::intFieldsTakeIntegralNumbersThatFit32Bits_data() {
    QTest::addColumn<QByteArray>("fragment");
    QTest::addColumn<int>("expected");
    QTest::newRow("integer") << QByteArray("42") << 42;
    QTest::newRow("negative") << QByteArray("-7") << -7;
    QTest::newRow("largest int") << QByteArray("2147483647") << 2147483647;
    // The LL suffix makes the literal a 64-bit number before the minus applies, because 2147483648
    // alone doesn't fit an int. The cast then narrows a value that does fit.
    QTest::newRow("smallest int") << QByteArray("-2147483648") << int(-2147483648LL);
    // Plain narrowing to 32 bits would turn 2147483648 into -2147483648, so the expected 0 shows
    // that the range is checked first.
    QTest::newRow("one above") << QByteArray("2147483648") << 0;
    QTest::newRow("one below") << QByteArray("-2147483649") << 0;
    QTest::newRow("fraction") << QByteArray("1.5") << 0;
    // What counts is the value, not the spelling: 3.0 and 1e3 have no fractional part and are
    // accepted, while 1.5 above is refused outright and not cut to 1.
    QTest::newRow("integral with point") << QByteArray("3.0") << 3;
    QTest::newRow("integral exponent") << QByteArray("1e3") << 1000;
    // Converting a double this large to an integer type is undefined in C++, so a reader has to
    // test the range before it converts.
    QTest::newRow("beyond 64 bits") << QByteArray("1e300") << 0;
    QTest::newRow("numeric text") << QByteArray("\"42\"") << 0;
    QTest::newRow("boolean") << QByteArray("true") << 0;
    QTest::newRow("null") << QByteArray("null") << 0;
    QTest::newRow("array") << QByteArray("[1]") << 0;
    // The empty fragment makes valueOf() return an undefined value, so this row covers an absent
    // key and the "null" row a key that is present.
    QTest::newRow("missing") << QByteArray() << 0;
}

void RecordsTest::intFieldsTakeIntegralNumbersThatFit32Bits() {
    QFETCH(QByteArray, fragment);
    QFETCH(int, expected);
    // The converter is checked on its own first, so a failure here points at the rule and a
    // failure further down at the way the record uses it.
    QCOMPARE(intFromJson(valueOf(fragment)), expected);
    // The same rule reaches the record fields.
    const NodeStatus node = nodeStatusFromJson(
        objectOf("{\"peer_count\":" + (fragment.isEmpty() ? "null" : fragment) + "}"));
    // An empty fragment was replaced by null for this check, since {"peer_count":} would stop in
    // objectOf(). The absent key is therefore exercised through valueOf() only.
    QCOMPARE(node.peer_count, expected);
}

void RecordsTest::int64FieldsTakeIntegralNumbers_data() {
    QTest::addColumn<QByteArray>("fragment");
    QTest::addColumn<qint64>("expected");
    // This is 21 million coins at 100,000,000 atoms each. It is far beyond 32 bits but still below
    // 2^53, so a double holds it exactly too.
    QTest::newRow("all coins in atoms") << QByteArray("2100000000000000") << 2100000000000000LL;
    // Beyond a double's 53 bits: read as an integer, not rounded.
    QTest::newRow("not exact as double") << QByteArray("9007199254740993") << 9007199254740993LL;
    // The nearest double to 2^63 - 1 is 2^63, which is already out of range. This row can only
    // pass if the number never goes through a double.
    QTest::newRow("largest int64")
        << QByteArray("9223372036854775807") << std::numeric_limits<qint64>::max();
    QTest::newRow("negative") << QByteArray("-150000000") << -150000000LL;
    QTest::newRow("fraction") << QByteArray("0.5") << 0LL;
    // 1e19 is integral but larger than the limit of about 9.22e18, so it gives 0 and doesn't
    // saturate at the largest value.
    QTest::newRow("beyond 64 bits") << QByteArray("1e19") << 0LL;
    QTest::newRow("numeric text") << QByteArray("\"100\"") << 0LL;
    QTest::newRow("null") << QByteArray("null") << 0LL;
}

void RecordsTest::int64FieldsTakeIntegralNumbers() {
    QFETCH(QByteArray, fragment);
    QFETCH(qint64, expected);
    QCOMPARE(int64FromJson(valueOf(fragment)), expected);
    // Each row of this table has a fragment, so the text can be joined without the null substitute
    // that the int test needs.
    QCOMPARE(balanceFromJson(objectOf("{\"total\":" + fragment + "}")).total, expected);
}

void RecordsTest::dateTimesAreIso8601WithTheirOffset_data() {
    QTest::addColumn<QByteArray>("fragment");
    QTest::addColumn<bool>("valid");
    // The expected moment is written in UTC and the offset is kept in a column of its own, so a
    // reader that gets the moment right but drops the offset still fails.
    QTest::addColumn<QString>("utc");  // with milliseconds
    QTest::addColumn<int>("offsetSeconds");
    // QDateTime holds nothing finer than milliseconds, so of the seven digits .1234567 only .123
    // is left.
    QTest::newRow("nanoseconds, Z") << QByteArray("\"2026-06-01T08:15:00.1234567Z\"") << true
                                    << QStringLiteral("2026-06-01T08:15:00.123Z") << 0;
    QTest::newRow("no fraction") << QByteArray("\"2026-06-01T08:15:00Z\"") << true
                                 << QStringLiteral("2026-06-01T08:15:00.000Z") << 0;
    // 16:15:00.5 less eight hours is 08:15:00.500 in UTC, and the offset kept is 8 * 3600 = 28800
    // seconds.
    QTest::newRow("positive offset") << QByteArray("\"2026-06-01T16:15:00.5+08:00\"") << true
                                     << QStringLiteral("2026-06-01T08:15:00.500Z") << 8 * 3600;
    // A date in year 1 parses as a valid time. Code that wants to know whether a profile was ever
    // used can't rely on isValid() for it.
    QTest::newRow("zero time of an unused profile")
        << QByteArray("\"0001-01-01T00:00:00Z\"") << true
        << QStringLiteral("0001-01-01T00:00:00.000Z") << 0;
    QTest::newRow("words") << QByteArray("\"yesterday\"") << false << QString() << 0;
    QTest::newRow("impossible month")
        << QByteArray("\"2026-13-01T00:00:00Z\"") << false << QString() << 0;
    QTest::newRow("empty text") << QByteArray("\"\"") << false << QString() << 0;
    // A bare number isn't taken as seconds since 1970; only text can become a time.
    QTest::newRow("number") << QByteArray("1780301700") << false << QString() << 0;
    QTest::newRow("null") << QByteArray("null") << false << QString() << 0;
}

void RecordsTest::dateTimesAreIso8601WithTheirOffset() {
    QFETCH(QByteArray, fragment);
    QFETCH(bool, valid);
    QFETCH(QString, utc);
    QFETCH(int, offsetSeconds);
    const QDateTime parsed = dateTimeFromJson(valueOf(fragment));
    QCOMPARE(parsed.isValid(), valid);
    // Invalid rows carry filler in the last two columns, so they end here once validity has been
    // compared.
    if (!valid) return;
    QCOMPARE(parsed.toUTC().toString(Qt::ISODateWithMs), utc);
    // This is asked of the parsed value itself, not of the UTC copy made above, whose offset would
    // be 0 in every row.
    QCOMPARE(parsed.offsetFromUtc(), offsetSeconds);
}

// Each object mixes wrong types with one correct field. The correct one shows that the reader
// carries on after the others and that the defaults don't come from giving up on the whole object.
void RecordsTest::textsAndBooleansTakeOnlyTheirOwnType() {
    const UpstreamProfile profile = upstreamProfileFromJson(
        objectOf(R"({"id": 7, "name": null, "url": true, "source": "custom"})"));
    // QString compares a null and an empty text as equal, so these checks accept either one as the
    // default.
    QCOMPARE(profile.id, QString());
    QCOMPARE(profile.name, QString());
    QCOMPARE(profile.url, QString());
    QCOMPARE(profile.source, QStringLiteral("custom"));

    // Neither the text "true" nor the number 1 is converted to a boolean. Both leave false, the
    // same as if the key were absent.
    const UTXO utxo =
        utxoFromJson(objectOf(R"({"coinbase": "true", "mature": 1, "pending": true})"));
    QCOMPARE(utxo.coinbase, false);
    QCOMPARE(utxo.mature, false);
    QCOMPARE(utxo.pending, true);
}

void RecordsTest::textListsKeepTheirLengthWithEmptyTextsForNonTexts() {
    // Elements that aren't texts become empty ones and are not dropped, so positions still match
    // the reply: "Ssa2" stays at index 4 of 5.
    QCOMPARE(textListFromJson(valueOf(R"(["Ssa1", 5, null, {"a": 1}, "Ssa2"])")),
             QStringList({QStringLiteral("Ssa1"), QString(), QString(), QString(),
                          QStringLiteral("Ssa2")}));
    // Something that isn't an array gives an empty list. That goes for the single text in the next
    // check too, which isn't wrapped into a list of one.
    QCOMPARE(textListFromJson(valueOf("null")), QStringList());
    QCOMPARE(textListFromJson(valueOf(R"("Ssa1")")), QStringList());
}

// Reads one whole reply and compares the records field by field. Most neighbouring fields carry
// different values, so a reader that mixes up two keys shows up here, where a test of a single
// value would miss it.
void RecordsTest::overviewReplyFillsEveryRecord() {
    const Overview o = overviewFromJson(objectOf(kOverviewReply));

    QVERIFY(o.wallet.exists);
    QCOMPARE(o.wallet.path, QStringLiteral("/home/u/.vltwallet/simnet/wallet.json"));
    QCOMPARE(o.wallet.backup_dir, QStringLiteral("/home/u/.vltwallet/simnet/wallet-backups"));
    QCOMPARE(o.wallet.network, QStringLiteral("simnet"));
    QVERIFY(o.wallet.encrypted);
    QCOMPARE(o.wallet.key_count, 2);
    QCOMPARE(o.wallet.address_hint, QStringLiteral("Ss..."));
    // The fixture has 00.1234567 seconds, hence the 123 milliseconds in the expected time.
    QCOMPARE(o.wallet.created_at,
             QDateTime(QDate(2026, 6, 1), QTime(8, 15, 0, 123), QTimeZone::utc()));
    QCOMPARE(o.wallet.keys.size(), 2);
    QCOMPARE(o.wallet.keys[0].label, QStringLiteral("default"));
    QCOMPARE(o.wallet.keys[1].address, QStringLiteral("Ssa2"));
    QCOMPARE(o.wallet.keys[1].pubkey_hex, QStringLiteral("03bb"));
    // The key was written as 16:15:01+08:00. QDateTime equality compares moments and not offsets,
    // so it matches 08:15:01 UTC.
    QCOMPARE(o.wallet.keys[1].created_at,
             QDateTime(QDate(2026, 6, 1), QTime(8, 15, 1), QTimeZone::utc()));
    QVERIFY(o.wallet.backups.isEmpty());  // null list

    QCOMPARE(o.balance.total, 2100000000000000LL);
    // 4750000000 is above 2^32 = 4294967296, so a reader that squeezed amounts through 32 bits
    // would fail here.
    QCOMPARE(o.balance.spendable, 4750000000LL);
    QCOMPARE(o.balance.immature, 9500000000LL);
    QCOMPARE(o.balance.pending, -150000000LL);
    // The fixture lists a single output but states a count of 3. The count is thus read from its
    // own key and not derived from the length of the list.
    QCOMPARE(o.balance.utxo_count, 3);
    QCOMPARE(o.balance.best_height, 12);
    QCOMPARE(o.balance.best_hash, QStringLiteral("00ff"));
    QCOMPARE(o.balance.utxos.size(), 1);
    const UTXO& u = o.balance.utxos[0];
    QCOMPARE(u.address, QStringLiteral("Ssa1"));
    QCOMPARE(u.tx_hash, QStringLiteral("aa"));
    QCOMPARE(u.vout, 1);
    QCOMPARE(u.value, 4750000000LL);
    QCOMPARE(u.height, 3);
    QVERIFY(u.coinbase && u.mature && !u.pending);

    QCOMPARE(o.history.size(), 1);
    const HistoryEntry& h = o.history[0];
    QCOMPARE(h.tx_hash, QStringLiteral("bb"));
    QCOMPARE(h.height, 0);
    QVERIFY(h.pending && !h.coinbase);
    QCOMPARE(h.received, 100);
    QCOMPARE(h.sent, 250);
    // In the fixture 100 received less 250 sent gives -150; the sign has to survive the reading.
    QCOMPARE(h.net, -150);
    QCOMPARE(h.addresses, QStringList({QStringLiteral("Ssa1"), QStringLiteral("Ssx9")}));

    QCOMPARE(o.rpc_url, QStringLiteral("http://127.0.0.1:19556"));
    QCOMPARE(o.upstream.config_path, QStringLiteral("/home/u/.vltwallet/simnet/upstreams.json"));
    QCOMPARE(o.upstream.active_id, QStringLiteral("local-node"));
    QCOMPARE(o.upstream.active_url, QStringLiteral("http://127.0.0.1:19556"));
    QCOMPARE(o.upstream.profiles.size(), 1);
    QCOMPARE(o.upstream.profiles[0].id, QStringLiteral("local-node"));
    QCOMPARE(o.upstream.profiles[0].name, QStringLiteral("Official RPC"));
    QCOMPARE(o.upstream.profiles[0].url, QStringLiteral("http://127.0.0.1:19556"));
    QCOMPARE(o.upstream.profiles[0].source, QStringLiteral("official"));

    QVERIFY(o.node.online);
    QCOMPARE(o.node.endpoint, QStringLiteral("http://127.0.0.1:19556"));
    QCOMPARE(o.node.network, QStringLiteral("simnet"));
    QCOMPARE(o.node.best_height, 12);
    QCOMPARE(o.node.best_hash, QStringLiteral("00ff"));
    QCOMPARE(o.node.mempool_size, 1);
    QCOMPARE(o.node.peer_count, 0);
    QCOMPARE(o.node.error, QString());  // left out by the service when empty
}

// A list element of the wrong type still takes up its place, as a record with default fields.
// Callers can count on the list length matching the reply, but must cope with empty records in it.
void RecordsTest::nonObjectListElementsYieldDefaultRecords() {
    const Overview o = overviewFromJson(objectOf(R"({
        "history": [7, {"tx_hash": "bb", "net": 5}, null],
        "wallet": {"keys": ["Ssa1"], "backups": [[]]},
        "balance": {"utxos": [false]},
        "upstream": {"profiles": ["local-node"]}})"));
    // The number, the object and the null each give one entry, and the good one in the middle is
    // read in full.
    QCOMPARE(o.history.size(), 3);
    QCOMPARE(o.history[0].tx_hash, QString());
    QCOMPARE(o.history[0].net, 0);
    QVERIFY(o.history[0].addresses.isEmpty());
    QCOMPARE(o.history[1].tx_hash, QStringLiteral("bb"));
    QCOMPARE(o.history[1].net, 5);
    QCOMPARE(o.history[2].height, 0);
    QCOMPARE(o.wallet.keys.size(), 1);
    QCOMPARE(o.wallet.keys[0].address, QString());
    QVERIFY(!o.wallet.keys[0].created_at.isValid());
    // The outer array holds one element, itself an empty array. That counts as one default backup,
    // not as an empty list.
    QCOMPARE(o.wallet.backups.size(), 1);
    QCOMPARE(o.wallet.backups[0].size_bytes, 0);
    QCOMPARE(o.balance.utxos.size(), 1);
    QCOMPARE(o.balance.utxos[0].vout, 0);
    QCOMPARE(o.upstream.profiles.size(), 1);
    QCOMPARE(o.upstream.profiles[0].id, QString());
}

// A time that can't be parsed must not cost the user the rest of the summary, so the fields before
// and after it are checked, including the nested key list.
void RecordsTest::unparsableCreatedAtLeavesOnlyThatFieldInvalid() {
    const WalletSummary w = walletSummaryFromJson(objectOf(
        R"({"exists": true, "created_at": "last tuesday", "key_count": 1, "network": "simnet",
            "keys": [{"address": "Ssa1", "created_at": "2026-06-01 08:15"}]})"));
    QVERIFY(!w.created_at.isValid());
    QVERIFY(w.exists);
    QCOMPARE(w.key_count, 1);
    QCOMPARE(w.network, QStringLiteral("simnet"));
    QCOMPARE(w.keys.size(), 1);
    QCOMPARE(w.keys[0].address, QStringLiteral("Ssa1"));
}

// Here whole sections have the wrong type: an array, a text and an object where a list belongs.
// Each falls back by itself without affecting its neighbours.
void RecordsTest::partsOfTheWrongTypeLeaveDefaults() {
    const Overview o = overviewFromJson(objectOf(
        R"({"wallet": [true], "balance": "lots", "history": {"tx_hash": "bb"},
            "rpc_url": 19556, "upstream": null, "node": {"online": "yes", "best_height": 12}})"));
    QVERIFY(!o.wallet.exists);
    QCOMPARE(o.wallet.key_count, 0);
    QCOMPARE(o.balance.total, 0);
    // One entry given as a bare object isn't taken for a list of one.
    QVERIFY(o.history.isEmpty());
    QCOMPARE(o.rpc_url, QString());
    QVERIFY(o.upstream.profiles.isEmpty());
    QVERIFY(!o.node.online);
    // The node section is an object, so it is read key by key: "online" falls back to false while
    // the height next to it is kept.
    QCOMPARE(o.node.best_height, 12);
}

void RecordsTest::transactionDetailReplyFillsInputsAndOutputs() {
    // The amounts fit together like a real payment. The input of 150010000 covers outputs of
    // 100000000 and 50000000 plus a fee of 10000, and net is 50000000 - 150010000 = -100010000.
    // Height 9 under best height 12 gives 12 - 9 + 1 = 4 confirmations.
    const TransactionDetail d = transactionDetailFromJson(objectOf(R"({
        "tx_hash": "cc", "height": 9, "pending": false, "coinbase": false,
        "received": 50000000, "sent": 150010000, "net": -100010000,
        "confirmations": 4, "best_height": 12, "addresses": ["Ssa1"],
        "inputs": [{"prev_tx_hash": "aa", "prev_vout": 1, "address": "Ssa1",
                    "value": 150010000, "wallet_owned": true}],
        "outputs": [{"index": 0, "address": "Ssx9", "value": 100000000,
                     "wallet_owned": false, "spent": true},
                    {"index": 1, "address": "Ssa1", "value": 50000000,
                     "wallet_owned": true, "spent": false}]})"));
    QCOMPARE(d.tx_hash, QStringLiteral("cc"));
    QCOMPARE(d.height, 9);
    QVERIFY(!d.pending && !d.coinbase);
    QCOMPARE(d.received, 50000000);
    QCOMPARE(d.sent, 150010000);
    QCOMPARE(d.net, -100010000);
    QCOMPARE(d.confirmations, 4);
    QCOMPARE(d.best_height, 12);
    QCOMPARE(d.addresses, QStringList{QStringLiteral("Ssa1")});
    QCOMPARE(d.inputs.size(), 1);
    QCOMPARE(d.inputs[0].prev_tx_hash, QStringLiteral("aa"));
    QCOMPARE(d.inputs[0].prev_vout, 1);
    QCOMPARE(d.inputs[0].address, QStringLiteral("Ssa1"));
    QCOMPARE(d.inputs[0].value, 150010000);
    QVERIFY(d.inputs[0].wallet_owned);
    QCOMPARE(d.outputs.size(), 2);
    QCOMPARE(d.outputs[0].address, QStringLiteral("Ssx9"));
    // The two outputs have opposite flags, spent but not owned here and owned but not spent below,
    // so swapping the two keys fails on both.
    QVERIFY(d.outputs[0].spent && !d.outputs[0].wallet_owned);
    QCOMPARE(d.outputs[1].index, 1);
    QCOMPARE(d.outputs[1].value, 50000000);
    QVERIFY(!d.outputs[1].spent && d.outputs[1].wallet_owned);
}

void RecordsTest::multisigPreviewReplyFillsItsRecord() {
    const MultiSigPreviewResult r = multiSigPreviewResultFromJson(objectOf(R"({
        "required": 2, "participants": 3, "pubkeys": ["02aa", "03bb", "02cc"],
        "address": "Sc1", "script_hash": "dd", "redeem_script": "52ae", "p2sh_script": "a914"})"));
    QCOMPARE(r.required, 2);
    QCOMPARE(r.participants, 3);
    // The list comparison is ordered, so the keys must come out in the order of the reply.
    QCOMPARE(r.pubkeys,
             QStringList({QStringLiteral("02aa"), QStringLiteral("03bb"), QStringLiteral("02cc")}));
    QCOMPARE(r.address, QStringLiteral("Sc1"));
    QCOMPARE(r.script_hash, QStringLiteral("dd"));
    QCOMPARE(r.redeem_script, QStringLiteral("52ae"));
    QCOMPARE(r.p2sh_script, QStringLiteral("a914"));
}

void RecordsTest::topLevelObjectIsEmptyForAnythingButAnObject_data() {
    QTest::addColumn<QByteArray>("body");
    // The number of top-level members expected; 0 stands for the empty object.
    QTest::addColumn<int>("keys");
    QTest::newRow("object with a final newline") << QByteArray("{\"txid\":\"aa\"}\n") << 1;
    // An object inside an array isn't unwrapped, even when it is the only element.
    QTest::newRow("array") << QByteArray("[{\"txid\":\"aa\"}]") << 0;
    QTest::newRow("html") << QByteArray("<html>bad gateway</html>") << 0;
    // Nothing is salvaged from a reply that breaks off midway: the key was complete, yet the
    // result has no members.
    QTest::newRow("truncated") << QByteArray("{\"txid\":") << 0;
    QTest::newRow("empty") << QByteArray() << 0;
}

void RecordsTest::topLevelObjectIsEmptyForAnythingButAnObject() {
    QFETCH(QByteArray, body);
    QFETCH(int, keys);
    QCOMPARE(topLevelObject(body).size(), keys);
}

void RecordsTest::signalRecordsAreKnownUnderTheirQualifiedNames() {
    registerRecordMetaTypes();
    registerRecordMetaTypes();  // idempotent
    // fromName() finds a type by its text alone, so it needs the registration above and the exact
    // spelling with the namespace. Qt relies on such names when a signal's argument types are
    // resolved from text.
    for (const char* name :
         {"vltqt::Overview", "vltqt::TransactionDetail", "vltqt::MultiSigPreviewResult"}) {
        QVERIFY2(QMetaType::fromName(name).isValid(), name);
    }
    // A valid lookup could still lead to some other type, so the name is also tied to the C++
    // type.
    QCOMPARE(QMetaType::fromName("vltqt::Overview"), QMetaType::fromType<Overview>());

    Overview overview;
    overview.rpc_url = QStringLiteral("http://127.0.0.1:19556");
    // Signal spies and queued connections carry arguments as stored copies; the round trip through
    // a QVariant shows that a record comes back with its contents.
    const QVariant carried = QVariant::fromValue(overview);
    QCOMPARE(carried.value<Overview>().rpc_url, overview.rpc_url);
}

// Creates a core application without a GUI, so the readers can be tested with no display. The moc
// output is included after it because the Q_OBJECT class lives in this source file and not in a
// header.
QTEST_GUILESS_MAIN(RecordsTest)
#include "records_test.moc"
