// The API client: what it sends and how it reports each outcome, first
// against a scripted loopback server that provokes every reply shape, then
// end to end against `vltwallet serve` on a simnet node.
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <optional>

#include "core/api_client.h"
#include "support/backend_fixture.h"
#include "support/scripted_http_server.h"

using namespace vltqt;
using vltqt::testing::BackendFixture;
using vltqt::testing::CannedReply;
using vltqt::testing::RecordedRequest;
using vltqt::testing::ScriptedHttpServer;

using ClientCall = std::function<void(ApiClient&)>;
using SignalArgsCheck = std::function<void(const QList<QVariant>&)>;
using OverviewCheck = std::function<void(const Overview&)>;
// Test data columns are stored through Qt's meta-type system, so a type used with addColumn and
// QFETCH has to be declared to it first.
Q_DECLARE_METATYPE(ClientCall)
Q_DECLARE_METATYPE(SignalArgsCheck)
Q_DECLARE_METATYPE(OverviewCheck)
Q_DECLARE_METATYPE(vltqt::testing::CannedReply)

// Declared ahead of the JSON fixtures: moc takes the "//" of a URL inside a
// string literal for a comment and would lose a class declared after it.
class ApiClientTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order declared here and calls a slot only if it is
    // listed. A slot whose name ends in _data supplies the rows for the slot of the same name
    // without the suffix.
    void startsAtTheLocalServiceWithNothingInFlight();
    void eachOperationSendsItsRequestAndReportsSuccess_data();
    void eachOperationSendsItsRequestAndReportsSuccess();
    void eachOperationReportsFailureUnderItsName_data();
    void eachOperationReportsFailureUnderItsName();
    void postFailureMessage_data();
    void postFailureMessage();
    void unreachableServiceReportsTheNetworkText();
    void pathsReplaceThePathOfTheBaseUrl();
    void overviewBodiesThatDoNotDecodeGiveDefaults_data();
    void overviewBodiesThatDoNotDecodeGiveDefaults();
    void sendVerdictOfTheNode_data();
    void sendVerdictOfTheNode();
    void overviewRefreshIsSkippedWhileOneIsOutstanding_data();
    void overviewRefreshIsSkippedWhileOneIsOutstanding();
    void receiverOfTheOutcomeMayRefreshAtOnce_data();
    void receiverOfTheOutcomeMayRefreshAtOnce();
    void postsAreNeverSkipped();
    void everyRequestCarriesTheTransferTimeout();
    void requestGivenUpReportsThatItTimedOut_data();
    void requestGivenUpReportsThatItTimedOut();

    // The live tests start a node and a wallet service of their own, so they share no wallet and
    // can run singly.
    void liveWalletLifecycle();
    void liveMultisigPreview();
    void liveReceiveQrIsAPngOfTheAskedSize();
    void liveServiceErrorsReachRequestFailed();
};

namespace {

// Upper limit for a single wait, in milliseconds. The waits return as soon as their condition
// holds, so a generous limit costs time only when a test fails.
constexpr int kWaitMs = 15000;

// Qt's text for a reply that ended in an HTTP error status.
QString httpErrorText(const QUrl& url, const QString& reason) {
    // The url is the complete request URL, so callers resolve the path against the server's base
    // first. Both values go into one arg call, so a percent escape in the URL is not mistaken for
    // the second place marker.
    return QStringLiteral("Error transferring %1 - server replied: %2").arg(url.toString(), reason);
}

// Reason phrase of the status line, which Qt repeats in its error text. A status not listed gives
// an empty string, so a new row that expects the network layer's text with another status needs a
// case here too.
QString reasonFor(int status) {
    switch (status) {
        case 400: return QStringLiteral("Bad Request");
        case 401: return QStringLiteral("Unauthorized");
        case 404: return QStringLiteral("Not Found");
        case 405: return QStringLiteral("Method Not Allowed");
        case 500: return QStringLiteral("Internal Server Error");
        case 502: return QStringLiteral("Bad Gateway");
        default: return QString();
    }
}

// Fields other than status and body keep the defaults of CannedReply; a test that needs another
// content type or a held reply changes the returned value before it scripts the server.
CannedReply json(int status, const QByteArray& body) {
    CannedReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

// The outcome signals of one client.
struct Outcomes {
    // The spies record from construction on, so an Outcomes has to be made before the call whose
    // outcome it should see. It holds no client of its own: the client passed in is the one
    // watched.
    explicit Outcomes(ApiClient& client)
        : overview(&client, &ApiClient::overviewReady),
          submitted(&client, &ApiClient::transactionSubmitted),
          failed(&client, &ApiClient::requestFailed) {}

    QSignalSpy overview;
    QSignalSpy submitted;
    QSignalSpy failed;
};

// Waits for a success signal of `client` after `call`; false, with the
// failure printed, when requestFailed came instead.
bool succeeds(ApiClient& client, QSignalSpy& success, const std::function<void()>& call) {
    // The caller's spy must be empty on entry, since an older entry in it would end the wait at
    // once and count as success. The failure spy is made before the call, so a failure cannot be
    // missed.
    QSignalSpy failed(&client, &ApiClient::requestFailed);
    call();
    // Waiting for either outcome makes a refused request fail at once with its message instead of
    // using up the whole time limit.
    if (!QTest::qWaitFor([&] { return !success.isEmpty() || !failed.isEmpty(); }, kWaitMs)) {
        qWarning() << "no outcome within" << kWaitMs << "ms";
        return false;
    }
    if (!failed.isEmpty()) qWarning() << "request failed:" << failed.first();
    return failed.isEmpty();
}

// One overview from a live service, or nothing after a failure.
std::optional<Overview> liveOverview(ApiClient& client) {
    // A spy made for this call makes first() the outcome of this refresh. The client skips a
    // refresh while one is outstanding, so callers let the previous overview finish before they
    // ask again.
    QSignalSpy ready(&client, &ApiClient::overviewReady);
    if (!succeeds(client, ready, [&client] { client.refreshOverview(); })) return std::nullopt;
    return ready.first().first().value<Overview>();
}

// A backend with a fresh wallet of two keys, the first one funded by mined
// blocks of which some are mature.
struct LiveWallet {
    // Declared before the client, so it is destroyed after it: the service and node outlive the
    // client that talks to them.
    BackendFixture backend;
    ApiClient client;
    QString funded;  // address of the first key
    QString second;  // address of the second key
    // In the order of the wallet's keys, so index 0 belongs to funded and index 1 to second.
    QStringList pubkeys;
};

bool startLiveBackend(LiveWallet& live) {
    // The service is started only after the node has started. Its URL is read after that and given
    // to the client, which until then points at its default address.
    if (!live.backend.startNode() || !live.backend.startService()) {
        qWarning() << live.backend.lastError();
        return false;
    }
    live.client.setBaseUrl(live.backend.serviceUrl());
    return true;
}

// Creating the wallet makes the first key and createAddress adds the second. Steps run in
// sequence, each waiting for the outcome of the one before, and the first failure ends the set-up
// with false.
bool setUpLiveWallet(LiveWallet& live) {
    if (!startLiveBackend(live)) return false;
    QSignalSpy created(&live.client, &ApiClient::walletCreated);
    if (!succeeds(live.client, created, [&] { live.client.createWallet(QString()); })) return false;
    QSignalSpy added(&live.client, &ApiClient::addressCreated);
    if (!succeeds(live.client, added,
                  [&] { live.client.createAddress(QStringLiteral("second"), QString()); })) {
        return false;
    }
    const std::optional<Overview> overview = liveOverview(live.client);
    // The indexes 0 and 1 below rely on this check.
    if (!overview || overview->wallet.keys.size() != 2) return false;
    live.funded = overview->wallet.keys[0].address;
    live.second = overview->wallet.keys[1].address;
    live.pubkeys = {overview->wallet.keys[0].pubkey_hex, overview->wallet.keys[1].pubkey_hex};
    // The blocks pay the first key alone, so the second has no coins until a test sends it some.
    if (!live.backend.mineBlocks(5, live.funded)) {
        qWarning() << live.backend.lastError();
        return false;
    }
    return true;
}

}  // namespace

void ApiClientTest::startsAtTheLocalServiceWithNothingInFlight() {
    ApiClient client;
    QCOMPARE(client.baseUrl(), QUrl(QStringLiteral("http://127.0.0.1:19709")));
    // Constructing a client must not start a refresh by itself.
    QVERIFY(!client.overviewInFlight());
    client.setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:20000")));
    QCOMPARE(client.baseUrl(), QUrl(QStringLiteral("http://127.0.0.1:20000")));
}

void ApiClientTest::eachOperationSendsItsRequestAndReportsSuccess_data() {
    // One row per operation. The failure test below runs the same rows but reads just the call,
    // the method, the target, the operation name and the success signal, so a new row is tested
    // for both outcomes.
    QTest::addColumn<ClientCall>("call");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("body");  // exactly as sent; empty for GET
    QTest::addColumn<QString>("operation");
    // The success signals differ in their arguments, so the column holds the text made by SIGNAL
    // instead of a member pointer. It has to match the declared signature, argument types
    // included, or the spy cannot attach.
    QTest::addColumn<QByteArray>("successSignal");
    QTest::addColumn<CannedReply>("reply");
    QTest::addColumn<SignalArgsCheck>("checkArgs");

    // An empty function marks a signal without arguments to check; the test looks for that before
    // it calls.
    const auto none = SignalArgsCheck();
    QTest::newRow("overview")
        << ClientCall([](ApiClient& c) { c.refreshOverview(); }) << QByteArray("GET")
        << QByteArray("/api/overview") << QByteArray() << QStringLiteral("overview")
        << QByteArray(SIGNAL(overviewReady(vltqt::Overview)))
        << json(200,
                R"({"wallet":{"exists":true,"key_count":2},"rpc_url":"http://127.0.0.1:1/rpc"})")
        << SignalArgsCheck([](const QList<QVariant>& args) {
               // A failing QVERIFY or QCOMPARE in a lambda returns from the lambda alone. The test
               // is still recorded as failed, but the code after the call goes on. The reply
               // states two keys without listing any, which shows that key_count is read and not
               // counted.
               const Overview o = args.at(0).value<Overview>();
               QVERIFY(o.wallet.exists);
               QCOMPARE(o.wallet.key_count, 2);
               QCOMPARE(o.rpc_url, QStringLiteral("http://127.0.0.1:1/rpc"));
           });
    QTest::newRow("transaction")
        << ClientCall([](ApiClient& c) { c.fetchTransaction(QStringLiteral("ab12")); })
        << QByteArray("GET") << QByteArray("/api/tx/ab12") << QByteArray()
        << QStringLiteral("transaction")
        << QByteArray(SIGNAL(transactionReady(vltqt::TransactionDetail)))
        << json(200, R"({"tx_hash":"ab12","confirmations":3,"outputs":[{"index":1}]})")
        << SignalArgsCheck([](const QList<QVariant>& args) {
               const TransactionDetail d = args.at(0).value<TransactionDetail>();
               QCOMPARE(d.tx_hash, QStringLiteral("ab12"));
               QCOMPARE(d.confirmations, 3);
               QCOMPARE(d.outputs.size(), 1);
               // The single output has index 1 at list position 0, so the index must come from the
               // reply and not from the position.
               QCOMPARE(d.outputs[0].index, 1);
           });
    // The length is passed explicitly because the bytes include zeros, at which a plain C string
    // would end. They are no valid image, which shows that the client hands the bytes on without
    // decoding them.
    CannedReply png = json(200, QByteArray("\x89PNG\r\n\x1a\n\0\0not decoded", 20));
    png.contentType = "image/png";
    const ClientCall fetchQr = [](ApiClient& c) { c.fetchReceiveQr(QStringLiteral("Ssa1"), 240); };
    QTest::newRow("receive-qr")
        << fetchQr << QByteArray("GET") << QByteArray("/receive/qr/Ssa1?size=240") << QByteArray()
        << QStringLiteral("receive-qr") << QByteArray(SIGNAL(receiveQrReady(QString, QByteArray)))
        << png << SignalArgsCheck([png](const QList<QVariant>& args) {
               // The address asked for comes back with the image, so a receiver can tell which
               // address the picture belongs to.
               QCOMPARE(args.at(0).toString(), QStringLiteral("Ssa1"));
               QCOMPARE(args.at(1).toByteArray(), png.body);
           });
    // Texts travel untrimmed and as UTF-8.
    QTest::newRow("create-wallet")
        << ClientCall([](ApiClient& c) { c.createWallet(QStringLiteral(" pass phrase ")); })
        << QByteArray("POST") << QByteArray("/api/wallet/create")
        << QByteArray(R"({"passphrase":" pass phrase "})") << QStringLiteral("create-wallet")
        << QByteArray(SIGNAL(walletCreated())) << json(201, R"({"exists":true})") << none;
    // The expected body is the same text as UTF-8 bytes, so the Chinese characters must be sent as
    // they are and not as escape sequences.
    QTest::newRow("encrypt-wallet")
        << ClientCall([](ApiClient& c) { c.encryptWallet(QStringLiteral("密码口令 secret")); })
        << QByteArray("POST") << QByteArray("/api/wallet/encrypt")
        << QStringLiteral(R"({"passphrase":"密码口令 secret"})").toUtf8()
        << QStringLiteral("encrypt-wallet") << QByteArray(SIGNAL(walletEncrypted()))
        << json(200, R"({"encrypted":true})") << none;
    // Bodies are compared byte for byte, and QJsonObject writes its keys in sorted order. That
    // puts new_passphrase first although the call takes the old one first; the other expected
    // bodies are sorted in the same way.
    QTest::newRow("change-passphrase")
        << ClientCall([](ApiClient& c) {
               c.changePassphrase(QStringLiteral("old one"), QStringLiteral("new one"));
           })
        << QByteArray("POST") << QByteArray("/api/wallet/changepassphrase")
        << QByteArray(R"({"new_passphrase":"new one","old_passphrase":"old one"})")
        << QStringLiteral("change-passphrase") << QByteArray(SIGNAL(walletPassphraseChanged()))
        << json(200, "{}") << none;
    // The wallet file travels as one JSON string, not as a nested object, so its quotes and its
    // line break appear escaped in the body.
    QTest::newRow("restore-wallet, overwrite as JSON false")
        << ClientCall(
               [](ApiClient& c) { c.restoreWallet(QStringLiteral("{\"version\": 1}\n"), false); })
        << QByteArray("POST") << QByteArray("/api/wallet/restore")
        << QByteArray(R"({"overwrite":false,"wallet_json":"{\"version\": 1}\n"})")
        << QStringLiteral("restore-wallet") << QByteArray(SIGNAL(walletRestored()))
        << json(201, "{}") << none;
    // A null QString is sent as an empty text; the field is neither omitted nor written as JSON
    // null.
    QTest::newRow("create-address")
        << ClientCall([](ApiClient& c) { c.createAddress(QStringLiteral("Savings"), QString()); })
        << QByteArray("POST") << QByteArray("/api/addresses")
        << QByteArray(R"({"label":"Savings","passphrase":""})") << QStringLiteral("create-address")
        << QByteArray(SIGNAL(addressCreated())) << json(201, R"({"address":"Ssa3"})") << none;
    // The mixed case of the key text must arrive unchanged, so the client does not normalise it.
    QTest::newRow("import-private-key")
        << ClientCall([](ApiClient& c) {
               c.importPrivateKey(QStringLiteral("cold"), QStringLiteral("0aBc"),
                                  QStringLiteral("pw"));
           })
        << QByteArray("POST") << QByteArray("/api/keys/import")
        << QByteArray(R"({"label":"cold","passphrase":"pw","privkey_hex":"0aBc"})")
        << QStringLiteral("import-private-key") << QByteArray(SIGNAL(privateKeyImported()))
        << json(201, "{}") << none;
    // The amount stays the text that was given, so no rounding through a floating-point number can
    // creep in. Change and fee are sent as empty texts when not set, and of the reply only the
    // txid reaches the signal.
    QTest::newRow("send")
        << ClientCall([](ApiClient& c) {
               c.sendTransaction(QStringLiteral("Ssx9"), QStringLiteral("1.5"), QString(),
                                 QString(), QStringLiteral("pw"));
           })
        << QByteArray("POST") << QByteArray("/api/send")
        << QByteArray(R"({"amount":"1.5","change":"","fee":"","passphrase":"pw","to":"Ssx9"})")
        << QStringLiteral("send") << QByteArray(SIGNAL(transactionSubmitted(QString)))
        << json(200, R"({"accepted":true,"txid":"cd34","mempool_size":1,"fee":10000})")
        << SignalArgsCheck([](const QList<QVariant>& args) {
               QCOMPARE(args.at(0).toString(), QStringLiteral("cd34"));
           });
    // Three signatures are required although two keys remain after trimming. The client sends this
    // as it is and leaves the judgement to the service.
    QTest::newRow("multisig-preview, keys trimmed and blanks dropped")
        << ClientCall([](ApiClient& c) {
               c.previewMultisig(3, {QStringLiteral("  02aa  "), QString(), QStringLiteral("   "),
                                     QStringLiteral("03bb")});
           })
        << QByteArray("POST") << QByteArray("/api/multisig/preview")
        << QByteArray(R"({"pubkeys":["02aa","03bb"],"required":3})")
        << QStringLiteral("multisig-preview")
        << QByteArray(SIGNAL(multisigPreviewReady(vltqt::MultiSigPreviewResult)))
        << json(200, R"({"required":3,"participants":2,"address":"Sc1","pubkeys":["02aa","03bb"]})")
        << SignalArgsCheck([](const QList<QVariant>& args) {
               const MultiSigPreviewResult r = args.at(0).value<MultiSigPreviewResult>();
               QCOMPARE(r.required, 3);
               QCOMPARE(r.participants, 2);
               QCOMPARE(r.address, QStringLiteral("Sc1"));
               QCOMPARE(r.pubkeys, (QStringList{QStringLiteral("02aa"), QStringLiteral("03bb")}));
           });
}

void ApiClientTest::eachOperationSendsItsRequestAndReportsSuccess() {
    QFETCH(ClientCall, call);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, successSignal);
    QFETCH(CannedReply, reply);
    QFETCH(SignalArgsCheck, checkArgs);

    ScriptedHttpServer server;
    QVERIFY(server.listen());
    // The reply is scripted for this exact method and target. A request sent anywhere else would
    // get a 404, and the wait for success below would fail.
    server.setReply(method, target, reply);
    ApiClient client;
    client.setBaseUrl(server.baseUrl());
    QSignalSpy success(&client, successSignal.constData());
    QSignalSpy failed(&client, &ApiClient::requestFailed);

    call(client);
    QVERIFY(success.wait(kWaitMs));
    // Gives a second signal or a late failure time to arrive, so that the counts below mean
    // exactly one outcome.
    QTest::qWait(50);
    QCOMPARE(success.size(), 1);
    // value() returns a default when the list is empty, where first() would not be valid; the
    // message may be evaluated even though the check passes.
    QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(1).toString()));

    // One call makes one request: nothing is repeated or sent ahead of it.
    QCOMPARE(server.requests().size(), 1);
    const RecordedRequest& sent = server.requests().first();
    QCOMPARE(sent.method, method);
    QCOMPARE(sent.target, target);
    QCOMPARE(sent.body, body);
    if (method == "POST") {
        QCOMPARE(sent.headers.value("content-type"), QByteArray("application/json"));
    } else {
        QVERIFY(!sent.headers.contains("content-type"));
    }
    // This client was given no credentials, so neither header may appear.
    QVERIFY(!sent.headers.contains("authorization"));
    QVERIFY(!sent.headers.contains("x-vltwallet-token"));
    // Calling an empty std::function would throw, so rows with none skip this step.
    if (checkArgs) checkArgs(success.first());
}

void ApiClientTest::eachOperationReportsFailureUnderItsName_data() {
    eachOperationSendsItsRequestAndReportsSuccess_data();
}

void ApiClientTest::eachOperationReportsFailureUnderItsName() {
    QFETCH(ClientCall, call);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QString, operation);
    QFETCH(QByteArray, successSignal);

    ScriptedHttpServer server;
    QVERIFY(server.listen());
    // The same request as in the success rows now gets a 400. The error text has blanks in front
    // and a line break behind, both of which must be gone from the reported message.
    server.setReply(method, target, json(400, "{\"error\":\"  the service says no\\n\"}\n"));
    ApiClient client;
    client.setBaseUrl(server.baseUrl());
    QSignalSpy success(&client, successSignal.constData());
    QSignalSpy failed(&client, &ApiClient::requestFailed);

    call(client);
    QVERIFY(failed.wait(kWaitMs));
    QTest::qWait(50);
    QCOMPARE(failed.size(), 1);
    QVERIFY(success.isEmpty());
    // The first argument names the operation, which is how a receiver of the shared requestFailed
    // signal knows what went wrong.
    QCOMPARE(failed.first().at(0).toString(), operation);
    // A GET failure reports the network layer's text, whatever the body
    // says; a POST failure the service's own text.
    const QString expected =
        method == "GET" ? httpErrorText(server.baseUrl().resolved(QUrl(QString::fromUtf8(target))),
                                        QStringLiteral("Bad Request"))
                        : QStringLiteral("the service says no");
    QCOMPARE(failed.first().at(1).toString(), expected);
}

void ApiClientTest::postFailureMessage_data() {
    // The rows pin the choice of message. For a JSON object it is the trimmed "error" text, for
    // other bodies the trimmed body itself. If that leaves nothing, or "error" is missing or not a
    // text, the network layer's text is used.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    // Null: the network layer's text is expected.
    QTest::addColumn<QString>("expected");

    const QByteArray jsonType = "application/json";
    const QByteArray textType = "text/plain; charset=utf-8";
    QTest::newRow("JSON error with blanks")
        << 400 << jsonType
        << QByteArray("{\"error\":\"  insufficient funds: need 5 atoms, have 1 atoms \\t\"}\n")
        << QStringLiteral("insufficient funds: need 5 atoms, have 1 atoms");
    QTest::newRow("token refused")
        << 401 << jsonType << QByteArray("{\"error\":\"wallet token required\"}\n")
        << QStringLiteral("wallet token required");
    QTest::newRow("JSON error empty")
        << 400 << jsonType << QByteArray("{\"error\":\"\"}\n") << QString();
    QTest::newRow("JSON error only blanks")
        << 400 << jsonType << QByteArray("{\"error\":\"  \\n \"}") << QString();
    // The text under "message" is not picked up as a substitute for "error".
    QTest::newRow("JSON object without error")
        << 404 << jsonType << QByteArray("{\"message\":\"wallet not found\"}") << QString();
    QTest::newRow("JSON error not a text")
        << 400 << jsonType << QByteArray("{\"error\":{\"code\":7}}") << QString();
    QTest::newRow("plain text with a line break")
        << 405 << textType << QByteArray("method not allowed\n")
        << QStringLiteral("method not allowed");
    // A body that is valid JSON but no object counts as plain text, so the brackets and quotes
    // stay in the message.
    QTest::newRow("JSON array is taken as text")
        << 400 << jsonType << QByteArray(" [\"wallet not found\"]\n")
        << QStringLiteral("[\"wallet not found\"]");
    QTest::newRow("UTF-8 text") << 500 << textType << QStringLiteral("钱包已存在\r\n").toUtf8()
                                << QStringLiteral("钱包已存在");
    QTest::newRow("empty body") << 400 << textType << QByteArray() << QString();
    QTest::newRow("blank body") << 502 << textType << QByteArray(" \r\n") << QString();
}

void ApiClientTest::postFailureMessage() {
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    ScriptedHttpServer server;
    QVERIFY(server.listen());
    CannedReply reply = json(status, body);
    reply.contentType = contentType;
    server.setReply("POST", "/api/send", reply);
    ApiClient client;
    client.setBaseUrl(server.baseUrl());
    Outcomes outcomes(client);

    // Sending stands for the POST operations here; the failure rows above show that the others
    // report the service's text as well.
    client.sendTransaction(QStringLiteral("Ssx9"), QStringLiteral("1"), QString(), QString(),
                           QString());
    QVERIFY(outcomes.failed.wait(kWaitMs));
    QCOMPARE(outcomes.failed.first().at(0).toString(), QStringLiteral("send"));
    const QString message = outcomes.failed.first().at(1).toString();
    // Rows written with QString() are null and select the network layer's text. An empty literal
    // is not null and would be compared as the message itself, so the two must not be swapped in
    // the rows.
    if (expected.isNull()) {
        QCOMPARE(message,
                 httpErrorText(server.baseUrl().resolved(QUrl(QStringLiteral("/api/send"))),
                               reasonFor(status)));
    } else {
        QCOMPARE(message, expected);
    }
    // A failed send must not also announce a transaction.
    QVERIFY(outcomes.submitted.isEmpty());
}

void ApiClientTest::unreachableServiceReportsTheNetworkText() {
    // A port that was free a moment ago; nothing listens there.
    const quint16 port = vltqt::testing::freeLoopbackPort();
    QVERIFY(port != 0);
    ApiClient client;
    client.setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    Outcomes outcomes(client);

    // One GET and one POST: with no HTTP reply there is no body to quote, so both kinds report the
    // same text from the network layer.
    client.refreshOverview();
    client.createWallet(QString());
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.failed.size(), 2, kWaitMs);
    QStringList operations;
    for (const QList<QVariant>& args : outcomes.failed) {
        operations << args.at(0).toString();
        QCOMPARE(args.at(1).toString(), QStringLiteral("Connection refused"));
    }
    // The two requests are independent and may fail in either order, so the names are sorted
    // before they are compared.
    operations.sort();
    QCOMPARE(operations,
             (QStringList{QStringLiteral("create-wallet"), QStringLiteral("overview")}));
    // A failed refresh has to clear the flag as well, or later refreshes would be skipped for
    // good.
    QVERIFY(!client.overviewInFlight());
}

void ApiClientTest::pathsReplaceThePathOfTheBaseUrl() {
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    server.setReply("GET", "/api/overview", json(200, "{}"));
    server.setReply("POST", "/api/addresses", json(201, "{}"));
    ApiClient client;
    // The base gets a path of its own, while the replies are scripted at the root. A refresh must
    // ask for /api/overview, not /wallet/v1/api/overview, which would answer 404.
    client.setBaseUrl(server.baseUrl().resolved(QUrl(QStringLiteral("/wallet/v1/"))));
    Outcomes outcomes(client);
    QSignalSpy created(&client, &ApiClient::addressCreated);

    client.refreshOverview();
    client.createAddress(QString(), QString());
    QVERIFY(outcomes.overview.wait(kWaitMs));
    // The address reply may already have come during the wait above. QTRY_COMPARE accepts that,
    // whereas wait() on the spy would sit waiting for a further signal.
    QTRY_COMPARE_WITH_TIMEOUT(created.size(), 1, kWaitMs);
    QVERIFY(outcomes.failed.isEmpty());
    QStringList targets;
    for (const RecordedRequest& request : server.requests()) targets << request.target;
    // The order in which the server sees two requests made together is not fixed.
    targets.sort();
    QCOMPARE(targets,
             (QStringList{QStringLiteral("/api/addresses"), QStringLiteral("/api/overview")}));
}

void ApiClientTest::overviewBodiesThatDoNotDecodeGiveDefaults_data() {
    // An overview is decoded leniently: whatever cannot be read takes its default and the rest is
    // kept. The bad history element still keeps its place, so [42, {...}] gives two entries, the
    // first with default values.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<OverviewCheck>("check");
    QTest::newRow("history holds a number")
        << QByteArray(R"({"wallet":{"exists":true},"history":[42,{"tx_hash":"bb","net":-5}]})")
        << OverviewCheck([](const Overview& o) {
               QVERIFY(o.wallet.exists);
               QCOMPARE(o.history.size(), 2);
               QCOMPARE(o.history[0].tx_hash, QString());
               QCOMPARE(o.history[0].height, 0);
               QCOMPARE(o.history[0].net, 0);
               QVERIFY(!o.history[0].pending);
               QVERIFY(o.history[0].addresses.isEmpty());
               QCOMPARE(o.history[1].tx_hash, QStringLiteral("bb"));
               QCOMPARE(o.history[1].net, -5);
           });
    // The invalid date affects one field alone; the key's own created_at and the values beside it
    // are still read.
    QTest::newRow("created_at not a date-time")
        << QByteArray(R"({"wallet":{"exists":true,"created_at":"June 1st","key_count":2,
                          "keys":[{"address":"Ssa1","created_at":"2026-06-01T08:15:00Z"}]}})")
        << OverviewCheck([](const Overview& o) {
               QVERIFY(!o.wallet.created_at.isValid());
               QVERIFY(o.wallet.exists);
               QCOMPARE(o.wallet.key_count, 2);
               QCOMPARE(o.wallet.keys.size(), 1);
               QVERIFY(o.wallet.keys[0].created_at.isValid());
           });
    // For bodies that are no JSON object at all. In the array row the wallet exists inside the
    // element, and it must not be picked out of there.
    const auto allDefaults = OverviewCheck([](const Overview& o) {
        QVERIFY(!o.wallet.exists);
        QVERIFY(o.history.isEmpty());
        QCOMPARE(o.rpc_url, QString());
    });
    QTest::newRow("body not JSON") << QByteArray("<html>proxy page</html>") << allDefaults;
    QTest::newRow("body an array") << QByteArray(R"([{"wallet":{"exists":true}}])") << allDefaults;
    QTest::newRow("empty body") << QByteArray() << allDefaults;
}

void ApiClientTest::overviewBodiesThatDoNotDecodeGiveDefaults() {
    QFETCH(QByteArray, body);
    QFETCH(OverviewCheck, check);
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    server.setReply("GET", "/api/overview", json(200, body));
    ApiClient client;
    client.setBaseUrl(server.baseUrl());
    Outcomes outcomes(client);

    client.refreshOverview();
    QVERIFY(outcomes.overview.wait(kWaitMs));
    // With status 200 the request counts as successful, however little of the body could be used.
    QVERIFY(outcomes.failed.isEmpty());
    check(outcomes.overview.first().first().value<Overview>());
}

void ApiClientTest::sendVerdictOfTheNode_data() {
    // Only an explicit accepted:false turns a 200 reply into a failure. A missing verdict, a null
    // or a body that is not JSON counts as submitted, with an empty txid if none can be read.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("submitted");
    QTest::addColumn<QString>("text");  // the txid, or the failure message
    QTest::newRow("accepted") << QByteArray(R"({"accepted":true,"txid":"cd34","mempool_size":1})")
                              << true << QStringLiteral("cd34");
    QTest::newRow("no verdict") << QByteArray(R"({"txid":"cd34"})") << true
                                << QStringLiteral("cd34");
    QTest::newRow("verdict not a boolean")
        << QByteArray(R"({"accepted":null,"txid":"cd34"})") << true << QStringLiteral("cd34");
    QTest::newRow("body not JSON") << QByteArray("ok") << true << QString();
    QTest::newRow("refused with txid")
        << QByteArray(R"({"accepted":false,"txid":"cd34","mempool_size":1})") << false
        << QStringLiteral("the node did not accept the transaction (txid cd34)");
    QTest::newRow("refused without txid")
        << QByteArray(R"({"accepted":false})") << false
        << QStringLiteral("the node did not accept the transaction");
    // An empty txid is treated like a missing one, so the message has no empty parentheses.
    QTest::newRow("refused with empty txid")
        << QByteArray(R"({"accepted":false,"txid":""})") << false
        << QStringLiteral("the node did not accept the transaction");
}

void ApiClientTest::sendVerdictOfTheNode() {
    QFETCH(QByteArray, body);
    QFETCH(bool, submitted);
    QFETCH(QString, text);
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    // The status is 200 in every row, so the refusal has to be read from the body.
    server.setReply("POST", "/api/send", json(200, body));
    ApiClient client;
    client.setBaseUrl(server.baseUrl());
    Outcomes outcomes(client);

    client.sendTransaction(QStringLiteral("Ssx9"), QStringLiteral("1"), QString(), QString(),
                           QString());
    // Waiting for either signal lets a wrong outcome show in the comparisons below at once instead
    // of as a time-out.
    QTRY_VERIFY_WITH_TIMEOUT(!outcomes.submitted.isEmpty() || !outcomes.failed.isEmpty(), kWaitMs);
    // Leaves time for a second, contradictory signal to appear before the counts are checked.
    QTest::qWait(50);
    if (submitted) {
        QCOMPARE(outcomes.submitted.size(), 1);
        QVERIFY(outcomes.failed.isEmpty());
        QCOMPARE(outcomes.submitted.first().first().toString(), text);
    } else {
        QCOMPARE(outcomes.failed.size(), 1);
        QVERIFY(outcomes.submitted.isEmpty());
        QCOMPARE(outcomes.failed.first().at(0).toString(), QStringLiteral("send"));
        QCOMPARE(outcomes.failed.first().at(1).toString(), text);
    }
}

void ApiClientTest::overviewRefreshIsSkippedWhileOneIsOutstanding_data() {
    // The flag must be released on both ways out, so the test runs once with a reply that succeeds
    // and once with one that fails.
    QTest::addColumn<int>("status");
    QTest::newRow("after a success") << 200;
    QTest::newRow("after a failure") << 502;
}

void ApiClientTest::overviewRefreshIsSkippedWhileOneIsOutstanding() {
    QFETCH(int, status);
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    CannedReply held = json(status, R"({"error":"node offline"})");
    // A held reply keeps the request outstanding: the server records it but answers after
    // releaseHeld, which gives the test a stable moment to look at the flag.
    held.hold = true;
    server.setReply("GET", "/api/overview", held);
    ApiClient client;
    client.setBaseUrl(server.baseUrl());
    Outcomes outcomes(client);
    QSignalSpy received(&server, &ScriptedHttpServer::requestReceived);

    client.refreshOverview();
    // Called before the event loop has run, so this one is skipped only if the flag is set within
    // the first call and not when the request goes out.
    client.refreshOverview();
    QVERIFY(received.wait(kWaitMs));
    QVERIFY(client.overviewInFlight());
    client.refreshOverview();  // the first request has reached the server
    // A request sent by mistake would reach the server in this time and raise the count.
    QTest::qWait(200);
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(outcomes.overview.isEmpty() && outcomes.failed.isEmpty());

    server.releaseHeld();
    // Adding both counts makes the same line work for either status: exactly one outcome,
    // whichever signal carries it.
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.overview.size() + outcomes.failed.size(), 1, kWaitMs);
    QVERIFY(!client.overviewInFlight());

    // The reply is scripted again without the hold, or the next refresh would stay unanswered.
    held.hold = false;
    server.setReply("GET", "/api/overview", held);
    client.refreshOverview();
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.overview.size() + outcomes.failed.size(), 2, kWaitMs);
    // Skipped refreshes are dropped, not queued. Four calls were made and two requests arrived:
    // the first one and the one made after the release.
    QCOMPARE(server.requests().size(), 2);
    // Status 200 must have given overviews, and 502 none.
    QCOMPARE(outcomes.overview.isEmpty(), status != 200);
}

void ApiClientTest::receiverOfTheOutcomeMayRefreshAtOnce_data() {
    // A refresh from inside the receiver has to work after a success and after a failure, so the
    // same two statuses apply.
    overviewRefreshIsSkippedWhileOneIsOutstanding_data();
}

void ApiClientTest::receiverOfTheOutcomeMayRefreshAtOnce() {
    QFETCH(int, status);
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    server.setReply("GET", "/api/overview", json(status, "{}"));
    ApiClient client;
    client.setBaseUrl(server.baseUrl());
    Outcomes outcomes(client);
    // The flag is already clear when the outcome is signalled, so the
    // receiver's refresh is sent rather than skipped.
    bool refreshedOnce = false;
    auto refreshAgain = [&] {
        // exchange returns the previous value: the first outcome finds false and refreshes, the
        // second finds true and stops. Without this guard the outcomes would start refreshes
        // without end.
        if (std::exchange(refreshedOnce, true)) return;
        QVERIFY(!client.overviewInFlight());
        client.refreshOverview();
    };
    connect(&client, &ApiClient::overviewReady, this, refreshAgain);
    connect(&client, &ApiClient::requestFailed, this, refreshAgain);

    client.refreshOverview();
    // If the flag were still set during the signal, the second refresh would be skipped and the
    // sum would stay at 1 until the wait ran out.
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.overview.size() + outcomes.failed.size(), 2, kWaitMs);
    QCOMPARE(server.requests().size(), 2);
}

void ApiClientTest::postsAreNeverSkipped() {
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    // Holding the replies keeps the first request open while the second is made, so the test
    // covers overlapping requests and not just one after the other.
    CannedReply held = json(201, "{}");
    held.hold = true;
    server.setReply("POST", "/api/addresses", held);
    ApiClient client;
    client.setBaseUrl(server.baseUrl());
    QSignalSpy created(&client, &ApiClient::addressCreated);

    client.createAddress(QStringLiteral("a"), QString());
    // The arguments are the same on purpose: equal requests are not merged, since each asks for a
    // new address.
    client.createAddress(QStringLiteral("a"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, kWaitMs);
    server.releaseHeld();
    // Each request reports its own success.
    QTRY_COMPARE_WITH_TIMEOUT(created.size(), 2, kWaitMs);
}

void ApiClientTest::everyRequestCarriesTheTransferTimeout() {
    // 300000 ms are the 300 seconds named in the time-out message that
    // requestGivenUpReportsThatItTimedOut expects, so the constant and that text have to change
    // together.
    static_assert(ApiClient::kTransferTimeoutMs == 300000);
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    ApiClient client;
    client.setBaseUrl(server.baseUrl());
    // The manager is reached as a child object of the client, so the test depends on the client
    // keeping it in its object tree.
    auto* manager = client.findChild<QNetworkAccessManager*>();
    QVERIFY(manager != nullptr);
    QList<int> timeouts;
    // The manager emits finished for successes and failures alike, and the reply still carries the
    // request as it was sent, including its time-out.
    connect(manager, &QNetworkAccessManager::finished, this,
            [&timeouts](QNetworkReply* reply) { timeouts << reply->request().transferTimeout(); });

    // Unscripted paths answer 404, which is all this needs.
    client.refreshOverview();
    client.fetchTransaction(QStringLiteral("ab"));
    client.fetchReceiveQr(QStringLiteral("Ssa1"), 240);
    client.createWallet(QString());
    client.previewMultisig(1, {QStringLiteral("02aa")});
    // Three GETs and two POSTs were started. The count is checked first, because a loop over an
    // empty list would pass without comparing anything.
    QTRY_COMPARE_WITH_TIMEOUT(timeouts.size(), 5, kWaitMs);
    for (int timeout : timeouts) QCOMPARE(timeout, ApiClient::kTransferTimeoutMs);
}

void ApiClientTest::requestGivenUpReportsThatItTimedOut_data() {
    // GET and POST failures choose their message differently, so each kind has a row to show that
    // both end in the same time-out text.
    QTest::addColumn<ClientCall>("call");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QString>("operation");
    QTest::newRow("GET") << ClientCall([](ApiClient& c) { c.refreshOverview(); })
                         << QByteArray("GET") << QByteArray("/api/overview")
                         << QStringLiteral("overview");
    QTest::newRow("POST") << ClientCall([](ApiClient& c) { c.createWallet(QString()); })
                          << QByteArray("POST") << QByteArray("/api/wallet/create")
                          << QStringLiteral("create-wallet");
}

void ApiClientTest::requestGivenUpReportsThatItTimedOut() {
    QFETCH(ClientCall, call);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QString, operation);
    ScriptedHttpServer server;
    QVERIFY(server.listen());
    CannedReply never = json(200, "{}");
    // The reply is not released in this test, so the abort below is what ends the request.
    never.hold = true;
    server.setReply(method, target, never);
    ApiClient client;
    client.setBaseUrl(server.baseUrl());
    Outcomes outcomes(client);
    QSignalSpy received(&server, &ScriptedHttpServer::requestReceived);

    call(client);
    // Once the server has the request, the reply object exists and is truly waiting for an answer.
    QVERIFY(received.wait(kWaitMs));
    // Qt gives up a request whose transfer time-out fires by aborting it;
    // doing the same here stands in for waiting five minutes.
    const auto replies =
        client.findChild<QNetworkAccessManager*>()->findChildren<QNetworkReply*>();
    // Also guards first() below, which needs a list that is not empty.
    QCOMPARE(replies.size(), 1);
    replies.first()->abort();

    QTRY_COMPARE_WITH_TIMEOUT(outcomes.failed.size(), 1, kWaitMs);
    QCOMPARE(outcomes.failed.first().at(0).toString(), operation);
    // The text is written by the client: an aborted reply would otherwise carry the network
    // layer's own wording for a cancelled operation.
    QCOMPARE(outcomes.failed.first().at(1).toString(),
             QStringLiteral("the request timed out after 300 seconds"));
    QVERIFY(!client.overviewInFlight());
}

void ApiClientTest::liveWalletLifecycle() {
    LiveWallet live;
    // The bare backend is used here, not setUpLiveWallet, because the first overview is to be
    // taken before a wallet exists.
    QVERIFY(startLiveBackend(live));
    ApiClient& client = live.client;

    std::optional<Overview> before = liveOverview(client);
    // Without a wallet the service still answers with the state of the node, and the overview is a
    // success rather than an error.
    QVERIFY(before);
    QVERIFY(!before->wallet.exists);
    QVERIFY(before->node.online);
    QCOMPARE(before->rpc_url, live.backend.nodeUrl().toString());

    QSignalSpy created(&client, &ApiClient::walletCreated);
    QVERIFY(succeeds(client, created, [&] { client.createWallet(QString()); }));
    QSignalSpy added(&client, &ApiClient::addressCreated);
    QVERIFY(succeeds(client, added,
                     [&] { client.createAddress(QStringLiteral("change"), QString()); }));

    std::optional<Overview> keys = liveOverview(client);
    QVERIFY(keys);
    QVERIFY(keys->wallet.exists);
    QCOMPARE(keys->wallet.network, QStringLiteral("simnet"));
    // The new wallet comes with one key and createAddress added the other, so the labelled key is
    // at index 1.
    QCOMPARE(keys->wallet.key_count, 2);
    QCOMPARE(keys->wallet.keys.size(), 2);
    QVERIFY(keys->wallet.created_at.isValid());
    QVERIFY(keys->wallet.keys[1].created_at.isValid());
    QCOMPARE(keys->wallet.keys[1].label, QStringLiteral("change"));
    QCOMPARE(keys->balance.total, 0);
    const QString funded = keys->wallet.keys[0].address;
    const QString second = keys->wallet.keys[1].address;

    // Five blocks with one coinbase each to the same address: five unspent outputs and five
    // history entries are expected below.
    QVERIFY2(live.backend.mineBlocks(5, funded), qPrintable(live.backend.lastError()));
    std::optional<Overview> mined = liveOverview(client);
    QVERIFY(mined);
    QCOMPARE(mined->node.best_height, 5);
    QCOMPARE(mined->balance.best_height, 5);
    QCOMPARE(mined->balance.utxo_count, 5);
    QCOMPARE(mined->balance.utxos.size(), 5);
    QVERIFY(mined->balance.spendable > 0);
    QVERIFY(mined->balance.immature > 0);  // the newest coinbase is not yet mature
    // No payment has been made yet, so the mined coins are either spendable or immature and the
    // two add up to the total.
    QCOMPARE(mined->balance.total, mined->balance.spendable + mined->balance.immature);
    QCOMPARE(mined->history.size(), 5);
    for (const HistoryEntry& entry : mined->history) {
        QVERIFY(entry.coinbase);
        QCOMPARE(entry.addresses, QStringList{funded});
        QVERIFY(entry.net > 0);
    }

    QSignalSpy submitted(&client, &ApiClient::transactionSubmitted);
    // The amount is written in coins: 1.5 coins at 100000000 atoms each are the 150000000 atoms
    // looked for below. The payment goes to the wallet's own second key, so the wallet sees it as
    // received.
    QVERIFY(succeeds(client, submitted, [&] {
        client.sendTransaction(second, QStringLiteral("1.5"), QStringLiteral("0.0001"), QString(),
                               QString());
    }));
    const QString txid = submitted.first().first().toString();
    // A transaction id is 32 bytes, shown as 64 lower-case hex digits.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(txid).hasMatch(),
             qPrintable(txid));

    std::optional<Overview> sent = liveOverview(client);
    QVERIFY(sent);
    // With the node's address index the history has one entry per unspent
    // output, so the payment shows as the output to the second key.
    const auto entry =
        std::find_if(sent->history.cbegin(), sent->history.cend(), [&](const HistoryEntry& e) {
            // The txid alone may also match the entry for the change, so the address is compared
            // too.
            return e.tx_hash == txid && e.addresses == QStringList{second};
        });
    QVERIFY2(entry != sent->history.cend(), "the payment is not in the history");
    // No block has been mined since the send, so the payment waits in the mempool and has height 0
    // for want of a block.
    QVERIFY(entry->pending);
    QCOMPARE(entry->height, 0);
    QCOMPARE(entry->received, 150000000);
    // A lower bound, because change that comes back to the wallet may be pending as well.
    QVERIFY(sent->balance.pending >= 150000000);
    QCOMPARE(sent->node.mempool_size, 1);

    QSignalSpy detail(&client, &ApiClient::transactionReady);
    // The same payment is now read through the transaction request, which has to agree with the
    // history on its amount and its pending state.
    QVERIFY(succeeds(client, detail, [&] { client.fetchTransaction(txid); }));
    const TransactionDetail d = detail.first().first().value<TransactionDetail>();
    QCOMPARE(d.tx_hash, txid);
    QVERIFY(d.pending);
    QVERIFY(!d.inputs.isEmpty());
    const auto payment =
        std::find_if(d.outputs.cbegin(), d.outputs.cend(),
                     [&second](const TxOutputDetail& o) { return o.address == second; });
    // The iterator may be read only after this check.
    QVERIFY(payment != d.outputs.cend());
    QCOMPARE(payment->value, 150000000);
    // The second key belongs to the wallet, so its output is marked as owned.
    QVERIFY(payment->wallet_owned);
}

void ApiClientTest::liveMultisigPreview() {
    LiveWallet live;
    QVERIFY(setUpLiveWallet(live));
    QSignalSpy preview(&live.client, &ApiClient::multisigPreviewReady);
    QVERIFY(succeeds(live.client, preview, [&] {
        // The first key is given in upper case with blanks around it, and an empty text stands
        // between the keys. The client trims and drops the blanks; the result must hold the two
        // keys as the wallet shows them.
        live.client.previewMultisig(
            2, {QStringLiteral(" ") + live.pubkeys[0].toUpper() + QStringLiteral(" "), QString(),
                live.pubkeys[1]});
    }));
    const MultiSigPreviewResult r = preview.first().first().value<MultiSigPreviewResult>();
    QCOMPARE(r.required, 2);
    // The empty text must not be counted as a participant.
    QCOMPARE(r.participants, 2);
    QCOMPARE(r.pubkeys, live.pubkeys);  // lower-case, in the order given
    QVERIFY(!r.address.isEmpty());
    // The address belongs to the script, so it has to differ from that of the first key.
    QVERIFY(r.address != live.funded);
    // OP_2 <key> <key> OP_2 OP_CHECKMULTISIG
    QVERIFY2(r.redeem_script.startsWith(QLatin1String("52")) &&
                 r.redeem_script.endsWith(QLatin1String("52ae")),
             qPrintable(r.redeem_script));
    // A script hash is 20 bytes, thus 40 hex digits, and the output script has to embed it.
    QCOMPARE(r.script_hash.size(), 40);
    QVERIFY(r.p2sh_script.contains(r.script_hash));
}

void ApiClientTest::liveReceiveQrIsAPngOfTheAskedSize() {
    LiveWallet live;
    QVERIFY(setUpLiveWallet(live));
    // Two sizes show that the size asked for has an effect; one alone could match a fixed default.
    for (int size : {240, 128}) {
        // A new spy for each size keeps first() from returning the picture of the previous round.
        QSignalSpy qr(&live.client, &ApiClient::receiveQrReady);
        QVERIFY(succeeds(live.client, qr, [&] { live.client.fetchReceiveQr(live.funded, size); }));
        QCOMPARE(qr.first().at(0).toString(), live.funded);
        QImage image;
        // Naming the format makes the load fail for image data of another kind.
        QVERIFY(image.loadFromData(qr.first().at(1).toByteArray(), "PNG"));
        QCOMPARE(image.size(), QSize(size, size));
    }
}

void ApiClientTest::liveServiceErrorsReachRequestFailed() {
    LiveWallet live;
    QVERIFY(setUpLiveWallet(live));
    ApiClient& client = live.client;
    // One spy collects the failures of the whole test. Each request is made after the previous
    // outcome has arrived, so last() is the failure of the request just sent.
    QSignalSpy failed(&client, &ApiClient::requestFailed);

    // The set-up has already created a wallet, so a second creation has to be refused.
    client.createWallet(QString());
    QVERIFY(failed.wait(kWaitMs));
    QCOMPARE(failed.last().at(0).toString(), QStringLiteral("create-wallet"));
    QVERIFY2(failed.last().at(1).toString().contains(QLatin1String("wallet already exists")),
             qPrintable(failed.last().at(1).toString()));

    // The whole sum is far above what five mined blocks have paid, so the service must refuse
    // before anything is sent.
    client.sendTransaction(live.second, QStringLiteral("21000000"), QString(), QString(),
                           QString());
    QVERIFY(failed.wait(kWaitMs));
    QCOMPARE(failed.last().at(0).toString(), QStringLiteral("send"));
    QVERIFY2(failed.last().at(1).toString().startsWith(QLatin1String("insufficient funds")),
             qPrintable(failed.last().at(1).toString()));

    // GET failures carry the network layer's text, not the service's.
    const QString unknown(64, QLatin1Char('0'));
    client.fetchTransaction(unknown);
    QVERIFY(failed.wait(kWaitMs));
    QCOMPARE(failed.last().at(0).toString(), QStringLiteral("transaction"));
    QCOMPARE(failed.last().at(1).toString(),
             httpErrorText(
                 live.backend.serviceUrl().resolved(QUrl(QStringLiteral("/api/tx/") + unknown)),
                 QStringLiteral("Not Found")));

    client.fetchReceiveQr(QStringLiteral("SsNotAWalletAddress"), 240);
    QVERIFY(failed.wait(kWaitMs));
    QCOMPARE(failed.last().at(0).toString(), QStringLiteral("receive-qr"));
    // Four refused requests gave four failures, so none was reported twice.
    QCOMPARE(failed.size(), 4);
}

// The guiless main creates a QCoreApplication, so the test needs no display; QImage can decode
// pictures without one.
QTEST_GUILESS_MAIN(ApiClientTest)
#include "api_client_test.moc"
