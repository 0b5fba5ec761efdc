// Tests of the interface language: language codes, the language chosen from
// the system locale at start-up, lookups in both languages, and the
// translation table checked row by row against the list of keys the interface
// uses and against the conventions of its Chinese column.
//
// The start-up language depends on the process environment, so those cases
// run this executable again as a child with a chosen locale (see main()).
#include <QCoreApplication>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QtTest>

#include <cstdio>

#include "i18n/language.h"
#include "i18n/translations.h"

using namespace vltqt;

namespace {

// When set, the executable prints its start-up language instead of testing.
constexpr char kProbeVariable[] = "VLTQT_LANGUAGE_PROBE";

// The keys the table must hold, written here independently of
// translations.cpp so that a key dropped or misspelled there shows up.
const char* const kListedKeys[] = {
    // Window, navigation, status line and operation names.
    "Veltrium Wallet", "Welcome", "Overview", "Receive", "Send", "Transactions", "Multisig", "Settings",
    "Native Qt wallet ready.",
    "Native desktop wallet for balances, transfers, receive addresses, and multisig.",
    "Wallet synced from %1", "Wallet created.", "Wallet encrypted.", "Wallet passphrase changed.",
    "Wallet restored.", "New receive address created.", "Private key imported.",
    "Transaction submitted: %1", "Local vltwallet service started.", "Local vltwallet service stopped.",
    "%1 failed: %2", "Wallet Sync", "Transaction Detail", "Receive QR", "A local wallet already exists.",
    "A local wallet already exists at %1",
    "A local wallet already exists. Opened the current wallet instead.",
    "Unable to connect to the local wallet service.", "Unable to resolve the wallet node address.",
    "The network request timed out.", "Create Address", "Send Transaction", "Preview Multisig Address",
    "Create Wallet", "Restore Wallet",
    "Review wallet balances, node status, stored keys, and spendable outputs at a glance.",
    "Generate fresh receive addresses, inspect public keys, and export QR codes for payments.",
    "Prepare a payment, choose fee and change behavior, then confirm before broadcasting.",
    "Search through transfers, coinbase rewards, and raw transaction details in one place.",
    "Preview the project multisig address, export signer data, and save the final scripts.",
    "Switch language, review wallet information, and harden wallet security.",
    "Local vltwallet Service", "Encrypt Wallet", "Change Passphrase", "Import Key",
    "Create a new wallet on this Mac, or restore an existing wallet.json to continue from another machine.",
    // Welcome page.
    "Passphrase", "Set up Veltrium Wallet", "Create New Wallet", "Wallet Already Exists",
    "Restore Existing Wallet", "Paste wallet.json contents here", "Load wallet.json From File",
    "Overwrite any existing local wallet and archive it first", "Open wallet.json",
    "JSON Files (*.json);;All Files (*)",
    "A local wallet is already loaded from %1. Open Overview to use it, or restore another wallet with "
    "overwrite enabled.",
    "the current wallet folder", "Create and restore",
    // Overview page.
    "Wallet Overview", "Total", "Spendable", "Immature", "Pending", "Network", "Node", "Best Height", "Wallet",
    "Label", "Address", "Public Key", "Value", "Height", "Type", "Status", "Online (%1 peers, mempool %2)",
    "Offline", "Encrypted", "Plaintext", "Coinbase", "Transfer",
    // Receive page.
    "Receive URI", "Copy Address", "Copy Public Key", "Copy URI", "Save QR PNG", "Create New Address",
    "No QR image is available yet for the selected address.", "Save Receive QR",
    "Could not write QR image to %1",
    // Send page.
    "Send VLT", "Spendable balance will appear after wallet sync.", "Destination", "Amount", "Fee",
    "Change Address", "Use Max Spendable", "Automatic wallet change address",
    "Destination and amount are required.", "Confirm Transaction",
    "Send %1 VLT\n\nTo: %2\nFee: %3 VLT\nChange: %4", "Automatic",
    "Review the destination, fee, and change output before broadcasting.",
    "Coinbase rewards stay immature for a while before they become spendable.", "Need a cleaner send flow?",
    // Transactions page.
    "Filter", "All", "Received", "Sent", "Search txid or address", "Direction", "Addresses",
    "Select a transaction to inspect details.", "Confirmed", "Incoming", "Outgoing", "TxID: %1\n",
    "Confirmations: %1\n", "Net: %1 VLT\n\n", "Inputs:\n", "\nOutputs:\n", "spent", "unspent",
    // Multisig page.
    "Local Signer Export", "Copy Export", "Save Export", "Use Local Pubkeys In Preview", "3-of-5 Preview",
    "Required", "Public Keys", "Script Hash", "Redeem Script", "P2SH Script", "Copy Scripts", "Save Result",
    "Save Local Multisig Export", "Could not write signer export to %1", "Generate a multisig preview first.",
    "Save Multisig Preview", "Could not write multisig preview to %1",
    "Export local signer data and preview the final 3-of-5 address before mainnet launch.",
    // Settings page.
    "Open Wallet File", "Wallet Details", "Appearance", "Wallet Version", "Wallet Path", "Wallet State",
    "Open Backup Folder", "Language", "Choose how the wallet interface is displayed on this computer.",
    "Wallet Security", "New Passphrase", "Current Passphrase", "Replacement Passphrase", "Import Private Key",
    "Private Key Hex", "Archived Backups", "Ready", "No wallet created yet",
    "%1 at height %2 (%3 peers, mempool %4)", " - %1", "%1  (%2 bytes)",
    // Language names.
    "English", "Simplified Chinese",
};

// Rows whose Chinese text is the English key itself.
const QSet<QString> kKeptUnchanged = {QStringLiteral("Coinbase"), QStringLiteral(" - %1")};

// Product words, the unit and technical tokens: where a key has one, the
// Chinese text must have it too, in the same letters. Apart from file-dialog
// patterns they are the only Latin letters a Chinese text may hold.
const QStringList kLatinTokens = {
    QStringLiteral("Veltrium"), QStringLiteral("VLT"),    QStringLiteral("vltwallet"),   QStringLiteral("Qt"),
    QStringLiteral("URI"),      QStringLiteral("PNG"),    QStringLiteral("P2SH"),        QStringLiteral("Hex"),
    QStringLiteral("JSON"),     QStringLiteral("Mac"),    QStringLiteral("wallet.json"), QStringLiteral("3-of-5"),
    QStringLiteral("Coinbase"),
};

// A file-dialog pattern such as "(*.json)" or "(*)": the one place where ASCII
// parentheses belong in a Chinese text, because the dialog parses them.
const QRegularExpression kFilterPattern(QStringLiteral(R"(\(\*[^()\s]*\))"));

// Sorting lets a Chinese text use its placeholders in another order than the English one. Repeats
// stay in the list, so a placeholder used twice on one side only still makes the lists differ. The
// order is by string, which is enough because both sides are sorted alike.
QStringList sortedPlaceholders(const QString& text) {
    QStringList found;
    for (const QRegularExpressionMatch& match : QRegularExpression(QStringLiteral("%\\d+")).globalMatch(text)) {
        found.append(match.captured());
    }
    found.sort();
    return found;
}

// Matches stay in order of appearance, unlike the placeholders, so swapped filters count as a
// difference. "JSON Files (*.json);;All Files (*)" gives "(*.json)" and "(*)".
QStringList filterPatterns(const QString& text) {
    QStringList found;
    for (const QRegularExpressionMatch& match : kFilterPattern.globalMatch(text)) {
        found.append(match.captured());
    }
    return found;
}

// The parameter is a copy because remove() edits in place. Only the pattern goes and the blank
// before it stays: "JSON Files (*.json);;All Files (*)" becomes "JSON Files ;;All Files ".
QString withoutFilterPatterns(QString text) {
    return text.remove(kFilterPattern);
}

// Returns the blanks themselves, not their number, so a line feed does not pass for a space:
// "\nOutputs:\n" gives "\n" and " - %1" gives " ". The size check ends the loop for a text that is
// empty or all blank.
QString leadingSpace(const QString& text) {
    qsizetype n = 0;
    while (n < text.size() && text.at(n).isSpace()) {
        ++n;
    }
    return text.left(n);
}

// Mirror of leadingSpace(), counting from the end: "Net: %1 VLT\n\n" gives "\n\n". A text made
// only of blanks would come back whole from both functions.
QString trailingSpace(const QString& text) {
    qsizetype n = 0;
    while (n < text.size() && text.at(text.size() - 1 - n).isSpace()) {
        ++n;
    }
    return text.right(n);
}

// Row names show line breaks as \n so that every key names its row on one line.
QByteArray rowName(const QString& key) {
    // replace() changes the string it is called on, hence the copy of the key. UTF-8 bytes are
    // returned because QTest::newRow() takes a plain char pointer.
    return QString(key).replace(QLatin1Char('\n'), QStringLiteral("\\n")).toUtf8();
}

// Shared by the _data slots that check one property for each key, so a failure names the key at
// fault. The column name must stay equal to the variable name in their QFETCH(QString, english).
void addListedKeyRows() {
    QTest::addColumn<QString>("english");
    for (const char* key : kListedKeys) {
        // The temporary byte array lives until the end of this statement, long enough for newRow()
        // to take its copy of the name.
        QTest::newRow(rowName(QString::fromUtf8(key)).constData()) << QString::fromUtf8(key);
    }
}

// The child side of processStartsInSystemLanguage: what the process holds
// before anything has set a language.
int printStartupLanguage() {
    // Read before the other two calls, so that neither of them can have influenced the value
    // reported as the start-up language.
    const QString startup = currentLanguage();
    // Three lines, each closed by a line feed, in the order the parent test reads them. For a
    // zh_TW locale the output is "zh_CN", "zh_CN" and "收款".
    const QString report = startup + QLatin1Char('\n') + systemLanguageCode() + QLatin1Char('\n') +
                           translate(QStringLiteral("Receive")) + QLatin1Char('\n');
    // Written as UTF-8 bytes whatever the locale under test, since the parent decodes with
    // fromUtf8() and the C locale could not be relied on to encode the Chinese word.
    std::fputs(report.toUtf8().constData(), stdout);
    return 0;
}

}  // namespace

// Qt Test runs the private slots as tests, and before a test it calls the slot of the same name
// with _data to build the rows, whose columns QFETCH reads by name. The current language is state
// of the whole process and cleanup() does not reset it, so a test that depends on it must set it
// first. The checks of single Chinese texts read translationTable() directly, while the lookup
// tests go through translate().
class LanguageTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test, while the default locale is still the one the process
    // started with.
    void initTestCase() { defaultLocale = QLocale(); }
    // Runs after each data row, even when a failed check has left the test function early, so a
    // locale set by localeNameChoosesLanguage() does not reach later rows or tests.
    void cleanup() { QLocale::setDefault(defaultLocale); }

    // The rows pin a case-sensitive match on a leading "zh": what follows it does not matter, so
    // "zh-Hant" and "zh_TW" both give zh_CN, while "ZH" and " zh_CN" give en. Input is neither
    // trimmed nor case-folded, and an unknown or empty code falls back to en.
    void normalizeKeepsTwoCodes_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        // Qt Test turns a string literal streamed into a row into a QString, which is why plain
        // literals fit the QString columns.
        QTest::newRow("zh") << "zh" << "zh_CN";
        QTest::newRow("zh_TW") << "zh_TW" << "zh_CN";
        QTest::newRow("zh_CN") << "zh_CN" << "zh_CN";
        QTest::newRow("zh-Hant") << "zh-Hant" << "zh_CN";
        QTest::newRow("upper-case ZH") << "ZH" << "en";
        QTest::newRow("Zh_CN") << "Zh_CN" << "en";
        QTest::newRow("blank before zh") << " zh_CN" << "en";
        QTest::newRow("fr") << "fr" << "en";
        QTest::newRow("en") << "en" << "en";
        QTest::newRow("en_US") << "en_US" << "en";
        QTest::newRow("empty") << "" << "en";
    }
    void normalizeKeepsTwoCodes() {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        // The pure function is checked first, then the stored language, which must follow the same
        // rule.
        QCOMPARE(normalizeLanguageCode(code), expected);
        // Start from the other language so that a store which ignored the
        // code could not pass by accident.
        setCurrentLanguage(expected == QLatin1String("en") ? QStringLiteral("zh_CN") : QStringLiteral("en"));
        // The raw code is passed, not the normalized one, so the setter itself has to normalize.
        // For "fr" the language goes from zh_CN to "fr" and must read back as en.
        setCurrentLanguage(code);
        QCOMPARE(currentLanguage(), expected);
    }

    // The territory makes no difference: each Chinese locale here leads to the single Chinese
    // table, and locales without a language, such as C, lead to English.
    void localeNameChoosesLanguage_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zh_TW") << "zh_TW" << "zh_CN";
        QTest::newRow("zh_HK") << "zh_HK" << "zh_CN";
        QTest::newRow("zh_CN") << "zh_CN" << "zh_CN";
        QTest::newRow("zh_SG") << "zh_SG" << "zh_CN";
        QTest::newRow("ja_JP") << "ja_JP" << "en";
        QTest::newRow("en_GB") << "en_GB" << "en";
        QTest::newRow("en_US") << "en_US" << "en";
        QTest::newRow("C") << "C" << "en";
        QTest::newRow("POSIX") << "POSIX" << "en";
    }
    void localeNameChoosesLanguage() {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // Taken before the default locale changes, as the reference for the last check of this
        // test.
        const QString systemBefore = systemLanguageCode();
        // Qt's own name of the locale, as QLocale::system().name() would give
        // it for a system set to that locale.
        QLocale::setDefault(QLocale(locale));
        // A QLocale built without arguments copies the default set just above, so the name passed
        // on is Qt's spelling and not the raw text of the row.
        QCOMPARE(languageCodeForLocaleName(QLocale().name()), expected);
        // The application's default locale is not the system locale.
        QCOMPARE(systemLanguageCode(), systemBefore);
    }

    // Each row sets at most one variable. In the last row the empty variable name means that none
    // is set, and the child must then start in English.
    void processStartsInSystemLanguage_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("LC_ALL zh_TW") << "LC_ALL" << "zh_TW.UTF-8" << "zh_CN";
        QTest::newRow("LC_ALL zh_HK") << "LC_ALL" << "zh_HK.UTF-8" << "zh_CN";
        QTest::newRow("LC_ALL zh_CN") << "LC_ALL" << "zh_CN.UTF-8" << "zh_CN";
        QTest::newRow("LANG zh_TW") << "LANG" << "zh_TW.UTF-8" << "zh_CN";
        QTest::newRow("LC_ALL ja_JP") << "LC_ALL" << "ja_JP.UTF-8" << "en";
        QTest::newRow("LC_ALL en_GB") << "LC_ALL" << "en_GB.UTF-8" << "en";
        QTest::newRow("LC_ALL C") << "LC_ALL" << "C" << "en";
        QTest::newRow("LC_ALL POSIX") << "LC_ALL" << "POSIX" << "en";
        QTest::newRow("no locale variable") << "" << "" << "en";
    }
    // Builds an environment with exactly one known locale setting, starts this executable in it
    // and compares the three lines written by printStartupLanguage(). The rest of the environment
    // is inherited, so the child still finds what it needs to run.
    void processStartsInSystemLanguage() {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // keys() returns a separate list, so removing entries from the environment does not
        // disturb the loop.
        for (const QString& name : environment.keys()) {
            // Inherited settings could outrank the one under test: with LC_ALL=en_US.UTF-8 left
            // over from the caller, the row that sets LANG to zh_TW would report en.
            if (name == QLatin1String("LANG") || name == QLatin1String("LANGUAGE") ||
                name.startsWith(QLatin1String("LC_"))) {
                environment.remove(name);
            }
        }
        if (!variable.isEmpty()) {
            environment.insert(variable, value);
        }
        // main() tests only whether the variable is set, so the value is arbitrary. Without it the
        // child would run the whole test suite and start children of its own.
        environment.insert(QString::fromLatin1(kProbeVariable), QStringLiteral("1"));
        QProcess child;
        child.setProcessEnvironment(environment);
        // No arguments are handed on, so options given to the parent test run do not reach the
        // child.
        child.start(QCoreApplication::applicationFilePath(), {});
        // The limit is in milliseconds, one minute. The call also returns false when the child
        // could not be started, and errorString() then tells the two cases apart.
        QVERIFY2(child.waitForFinished(60000), qPrintable(child.errorString()));
        // Checked before the exit code, because that code has a meaning only after a normal exit.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());

        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
        // Three closed lines split into four parts, the last one empty. Any other count means that
        // output is missing or that something else wrote to standard output.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0), expected);  // currentLanguage() before any change
        QCOMPARE(lines.at(1), expected);  // systemLanguageCode()
        // The translated word shows that the start-up language also steers translate(), not just
        // the value that currentLanguage() returns.
        QCOMPARE(lines.at(2), expected == QLatin1String("zh_CN") ? QStringLiteral("收款") : QStringLiteral("Receive"));
    }

    // Two inputs matter: the code selects which language is named, and the current language
    // selects the words of that name. English is thus "英文" in the Chinese interface, not
    // "English". The code follows the normalization rules above, so "zh_TW" is named Simplified
    // Chinese and "ZH" or an empty code is named English.
    void displayNameFollowsCodeAndLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en: en") << "en" << "en" << "English";
        QTest::newRow("en: zh_CN") << "en" << "zh_CN" << "Simplified Chinese";
        QTest::newRow("en: zh_TW") << "en" << "zh_TW" << "Simplified Chinese";
        QTest::newRow("en: fr") << "en" << "fr" << "English";
        QTest::newRow("zh_CN: en") << "zh_CN" << "en" << "英文";
        QTest::newRow("zh_CN: zh_CN") << "zh_CN" << "zh_CN" << "简体中文";
        QTest::newRow("zh_CN: zh") << "zh_CN" << "zh" << "简体中文";
        QTest::newRow("zh_CN: ZH") << "zh_CN" << "ZH" << "英文";
        QTest::newRow("zh_CN: empty") << "zh_CN" << "" << "英文";
    }
    void displayNameFollowsCodeAndLanguage() {
        QFETCH(QString, language);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        setCurrentLanguage(language);
        QCOMPARE(languageDisplayName(code), expected);
    }

    // Exact wordings for rows where a general rule would not notice a wrong text. Two keys may
    // share one Chinese text, as "Spendable" and "Ready" do, so a Chinese text cannot be mapped
    // back to its key. Close pairs stay apart: "Received" is 收入 but "Incoming" is 转入.
    void tellingRowsReadExactly_data() {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        // Both texts are decoded explicitly as UTF-8, and the row name is built from the English
        // key, which must therefore be unique within this list.
        const auto row = [](const char* english, const char* chinese) {
            QTest::newRow(rowName(QString::fromUtf8(english)).constData())
                << QString::fromUtf8(english) << QString::fromUtf8(chinese);
        };
        row("Veltrium Wallet", "Veltrium 钱包");
        row("Receive", "收款");
        row("Wallet", "钱包状态");
        row("Spendable", "可用");
        row("Ready", "可用");
        row("Import Private Key", "导入私钥");
        row("Import Key", "导入私钥");
        row("Coinbase", "Coinbase");
        row(" - %1", " - %1");
        row("Received", "收入");
        row("Sent", "支出");
        row("Incoming", "转入");
        row("Outgoing", "转出");
        row("Confirmed", "已确认");
        row("Pending", "待确认");
        row("spent", "已花费");
        row("unspent", "未花费");
        row("Passphrase", "口令");
        row("Online (%1 peers, mempool %2)", "在线（%1 个节点，内存池 %2）");
        row("%1 at height %2 (%3 peers, mempool %4)", "%1，高度 %2（%3 个节点，内存池 %4）");
        // The key has two blanks before the parenthesis and matches only with both. The Chinese
        // text has none there, because a full-width parenthesis takes no blank beside it.
        row("%1  (%2 bytes)", "%1（%2 字节）");
        row("Wallet synced from %1", "钱包已从 %1 同步。");
        row("Transaction submitted: %1", "交易已提交：%1");
        row("%1 failed: %2", "%1 失败：%2");
        row("Send %1 VLT\n\nTo: %2\nFee: %3 VLT\nChange: %4", "发送 %1 VLT\n\n目标：%2\n手续费：%3 VLT\n找零：%4");
        row("TxID: %1\n", "交易哈希：%1\n");
        row("Net: %1 VLT\n\n", "净额：%1 VLT\n\n");
        row("\nOutputs:\n", "\n输出：\n");
        row("Need a cleaner send flow?", "发送前先确认一下？");
        row("JSON Files (*.json);;All Files (*)", "JSON 文件 (*.json);;所有文件 (*)");
        row("Local vltwallet service started.", "本地 vltwallet 服务已启动。");
        row("English", "英文");
        row("Simplified Chinese", "简体中文");
    }
    // Going to Chinese and back within one row shows that a language change takes effect on the
    // next lookup and that no earlier result is kept.
    void tellingRowsReadExactly() {
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        setCurrentLanguage(QStringLiteral("zh_CN"));
        QCOMPARE(translate(english), chinese);
        setCurrentLanguage(QStringLiteral("en"));
        QCOMPARE(translate(english), english);
    }

    // Works on translationPairs(), the plain list, because a repeated key can no longer be seen in
    // a table looked up by key. Wordings are collected per key, so a list longer than one marks a
    // repeat.
    void onlyReceiveIsListedTwiceWithOneWording() {
        QMap<QString, QStringList> wordings;
        for (const TranslationPair& pair : translationPairs()) {
            wordings[QString::fromUtf8(pair.english)].append(QString::fromUtf8(pair.chinese));
        }
        QStringList listedMoreThanOnce;
        for (auto it = wordings.cbegin(); it != wordings.cend(); ++it) {
            if (it.value().size() > 1) {
                listedMoreThanOnce.append(it.key());
            }
        }
        // Comparing the names instead of a count lets a failure show which key was repeated.
        QCOMPARE(listedMoreThanOnce, QStringList{QStringLiteral("Receive")});
        // Both entries carry the same wording, so the result of a lookup does not depend on which
        // of them ends up in the table.
        QCOMPARE(wordings.value(QStringLiteral("Receive")), (QStringList{QStringLiteral("收款"), QStringLiteral("收款")}));
        setCurrentLanguage(QStringLiteral("zh_CN"));
        QCOMPARE(translate(QStringLiteral("Receive")), QStringLiteral("收款"));
    }

    // A lookup needs the whole key, character for character: another letter case, an added blank
    // or a dropped line feed finds nothing. A filled pattern finds nothing either, so callers must
    // translate "Transaction submitted: %1" first and insert the value afterwards.
    void textWithoutEntryStaysEnglish_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("starting") << "Starting local vltwallet service...";
        QTest::newRow("waiting") << "Waiting for local vltwallet service...";
        QTest::newRow("failed to start") << "Local vltwallet service failed to start from %1: %2";
        QTest::newRow("backend not found")
            << "Local vltwallet backend was not found at %1. Open Settings and update the backend path, or "
               "reopen the bundled wallet folder.";
        QTest::newRow("service error") << "insufficient funds: need 500 atoms, have 20 atoms";
        QTest::newRow("filled pattern") << "Transaction submitted: 00ff";
        QTest::newRow("other letter case") << "receive";
        QTest::newRow("trailing blank") << "Receive ";
        QTest::newRow("line feed dropped") << "TxID: %1";
        QTest::newRow("empty") << "";
    }
    void textWithoutEntryStaysEnglish() {
        QFETCH(QString, text);
        setCurrentLanguage(QStringLiteral("zh_CN"));
        // A text that is not found comes back as it was, so service errors can be passed through
        // translate() without a check beforehand.
        QCOMPARE(translate(text), text);
    }

    void everyListedKeyHasEntry_data() { addListedKeyRows(); }
    void everyListedKeyHasEntry() {
        QFETCH(QString, english);
        // Asks the table and not translate(), whose fallback to the English text would hide a
        // missing entry.
        QVERIFY2(translationTable().contains(english), "no entry for this key");
    }

    // The reverse of everyListedKeyHasEntry(): together they require the table and kListedKeys to
    // hold the same keys, so a new translation needs an entry in both.
    void tableHasNoKeyBeyondTheList() {
        QSet<QString> listed;
        for (const char* key : kListedKeys) {
            listed.insert(QString::fromUtf8(key));
        }
        // The set drops repeats, so this is the number of distinct keys. Adding or removing a key
        // means changing this number and the one for the table below.
        QCOMPARE(listed.size(), 164);
        QStringList unexpected;
        for (const QString& key : translationTable().keys()) {
            if (!listed.contains(key)) {
                unexpected.append(key);
            }
        }
        QCOMPARE(unexpected, QStringList{});
        // With no unexpected key found above, an equal size also rules out that a listed key is
        // missing.
        QCOMPARE(translationTable().size(), 164);
    }

    void englishReturnsEveryKeyUnchanged_data() { addListedKeyRows(); }
    void englishReturnsEveryKeyUnchanged() {
        QFETCH(QString, english);
        // The table exists by now; English must not consult it.
        setCurrentLanguage(QStringLiteral("zh_CN"));
        // Shows that Chinese is really in force before the switch back; otherwise the English
        // check below would prove nothing. The rows in kKeptUnchanged cannot show a difference and
        // are let through.
        QVERIFY(translate(english) != english || kKeptUnchanged.contains(english));
        setCurrentLanguage(QStringLiteral("en"));
        QCOMPARE(translate(english), english);
    }

    // What the code that fills or concatenates a text relies on.
    void chineseKeepsPlaceholdersAndLayout_data() { addListedKeyRows(); }
    void chineseKeepsPlaceholdersAndLayout() {
        QFETCH(QString, english);
        // Read from the table, so the current language plays no part. A missing key yields an
        // empty string here, which the next check reports, whereas the fallback of translate()
        // would return the English text and pass the comparisons below.
        const QString chinese = translationTable().value(english);
        QVERIFY2(!chinese.isEmpty(), "no entry for this key");
        // A placeholder lost in Chinese would leave its value out of the message, and an extra one
        // would stay visible as raw text.
        QCOMPARE(sortedPlaceholders(chinese), sortedPlaceholders(english));
        // Some texts are joined to others, as " - %1" is meant to be, so a blank or line feed lost
        // at either edge would run two parts together.
        QCOMPARE(leadingSpace(chinese), leadingSpace(english));
        QCOMPARE(trailingSpace(chinese), trailingSpace(english));
        // The edge checks do not see breaks within the text. "Send %1 VLT\n\nTo: %2\nFee: %3
        // VLT\nChange: %4" has four, all of them inside.
        QCOMPARE(chinese.count(QLatin1Char('\n')), english.count(QLatin1Char('\n')));
        QCOMPARE(filterPatterns(chinese), filterPatterns(english));
        // Two semicolons separate the filters of a file dialog, so the number must match or the
        // dialog would offer a different set of filters.
        QCOMPARE(chinese.count(QStringLiteral(";;")), english.count(QStringLiteral(";;")));
    }

    void chineseUsesFullWidthPunctuation_data() { addListedKeyRows(); }
    void chineseUsesFullWidthPunctuation() {
        QFETCH(QString, english);
        const QString chinese = translationTable().value(english);
        QVERIFY2(!chinese.isEmpty(), "no entry for this key");
        // Patterns are cut from both texts before counting, since their ASCII parentheses must
        // stay and would otherwise fail the checks below.
        const QString plainEnglish = withoutFilterPatterns(english);
        const QString plainChinese = withoutFilterPatterns(chinese);
        // A single ASCII mark of these kinds fails the row, even where the number of full-width
        // marks is right.
        for (const QChar ascii : QStringLiteral(":,()?")) {
            QVERIFY2(!plainChinese.contains(ascii), qPrintable(QStringLiteral("ASCII '%1' left").arg(ascii)));
        }
        // Colons, parentheses and question marks carry over one for one;
        // commas do not, since English series commas become 、 or vanish.
        const QList<QPair<QChar, QChar>> carried = {{u':', u'：'}, {u'(', u'（'}, {u')', u'）'}, {u'?', u'？'}};
        // "Online (%1 peers, mempool %2)" has one parenthesis of each kind, and so must "在线（%1
        // 个节点，内存池 %2）". As the counts must be equal, a full-width mark added in Chinese alone
        // fails too.
        for (const auto& [ascii, fullWidth] : carried) {
            QVERIFY2(plainChinese.count(fullWidth) == plainEnglish.count(ascii),
                     qPrintable(QStringLiteral("'%1' is not carried over as '%2'").arg(ascii, fullWidth)));
        }
        // Holds in one direction only: a Chinese text may end with 。 where the key has no full
        // stop, as "钱包已从 %1 同步。" does for "Wallet synced from %1".
        if (english.endsWith(QLatin1Char('.'))) {
            QVERIFY2(chinese.endsWith(u'。'), "a sentence must end with 。");
        }
        // Chinese typography sets no blank next to full-width punctuation.
        static const QRegularExpression blankBesidePunctuation(QStringLiteral("[ ][：，（）。？、]|[：，（）。？、][ ]"));
        // Only the space character counts as a blank here, so the line feed after the colon in
        // "\n输出：\n" is accepted.
        QVERIFY2(!chinese.contains(blankBesidePunctuation), "blank next to full-width punctuation");
    }

    void chineseTextIsChineseAndKeepsLatinTokens_data() { addListedKeyRows(); }
    void chineseTextIsChineseAndKeepsLatinTokens() {
        QFETCH(QString, english);
        const QString chinese = translationTable().value(english);
        QVERIFY2(!chinese.isEmpty(), "no entry for this key");
        // These rows hold no Chinese character by design, so they must equal the key exactly and
        // then leave before the checks that would reject them.
        if (kKeptUnchanged.contains(english)) {
            QCOMPARE(chinese, english);
            return;
        }
        // Static, so the pattern is built once and reused for all rows.
        static const QRegularExpression hanCharacter(QStringLiteral("\\p{Han}"));
        QVERIFY2(chinese.contains(hanCharacter), "no Chinese character");
        for (const QString& token : kLatinTokens) {
            // A plain, case-sensitive substring test for presence, not for the number of uses: a
            // token that the key has twice needs to appear only once in Chinese.
            if (english.contains(token)) {
                QVERIFY2(chinese.contains(token), qPrintable(QStringLiteral("token %1 lost").arg(token)));
            }
        }
        // Latin letters may only stay as those tokens or inside a file-dialog
        // pattern, so no English word is left behind untranslated.
        QString rest = withoutFilterPatterns(chinese);
        // Removing the allowed words leaves only what had to be translated: "Veltrium 钱包" becomes
        // " 钱包" and passes. "TxID" is not a token, so it may not stay, and its row reads 交易哈希
        // instead.
        for (const QString& token : kLatinTokens) {
            rest.remove(token);
        }
        static const QRegularExpression latinLetter(QStringLiteral("[A-Za-z]"));
        QVERIFY2(!rest.contains(latinLetter), qPrintable(QStringLiteral("Latin letters left in: %1").arg(rest)));
    }

private:
    // Set by initTestCase() and put back by cleanup().
    QLocale defaultLocale;
};

// Written out instead of using a Qt Test main macro, because the same executable has two roles and
// must choose between them before any test runs.
int main(int argc, char** argv) {
    // Created before the branch, so both roles have an application object; the parent role needs
    // it for applicationFilePath().
    QCoreApplication app(argc, argv);
    // The child leaves here, before a LanguageTest exists and before any setCurrentLanguage()
    // call, so what it prints is the untouched start-up state.
    if (qEnvironmentVariableIsSet(kProbeVariable)) {
        return printStartupLanguage();
    }
    LanguageTest test;
    // The standard Qt Test main macros do this step themselves; a hand-written main() has to do it
    // so that Qt Test knows the source directory.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "language_test.moc"
