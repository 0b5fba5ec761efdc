#include "i18n/language.h"

#include <atomic>

#include <QLatin1StringView>
#include <QLocale>

#include "i18n/translations.h"

namespace vltqt {
namespace {

constexpr QLatin1StringView kEnglishCode("en");
constexpr QLatin1StringView kChineseCode("zh_CN");

// With exactly two languages the current one is a single flag. An atomic keeps
// translate() free of data races even if a worker thread ever formats a text
// while the GUI thread switches languages.
std::atomic<bool>& chineseIsCurrent() {
    static std::atomic<bool> chinese{systemLanguageCode() == kChineseCode};
    return chinese;
}

}  // namespace

QString currentLanguage() {
    return chineseIsCurrent().load(std::memory_order_relaxed) ? QString(kChineseCode) : QString(kEnglishCode);
}

QString systemLanguageCode() {
    return languageCodeForLocaleName(QLocale::system().name());
}

QString languageCodeForLocaleName(const QString& localeName) {
    // QLocale::name() always starts with the language code, so the prefix rule
    // of stored codes classifies locale names too: zh_TW, zh_HK and zh_CN are
    // Chinese, "C" (the POSIX default) and every other language are English.
    return normalizeLanguageCode(localeName);
}

QString normalizeLanguageCode(const QString& code) {
    return code.startsWith(QLatin1StringView("zh"), Qt::CaseSensitive) ? QString(kChineseCode)
                                                                        : QString(kEnglishCode);
}

void setCurrentLanguage(const QString& code) {
    chineseIsCurrent().store(normalizeLanguageCode(code) == kChineseCode, std::memory_order_relaxed);
}

QString translate(const QString& text) {
    if (!chineseIsCurrent().load(std::memory_order_relaxed)) {
        return text;
    }
    const QMap<QString, QString>& table = translationTable();
    const auto entry = table.constFind(text);
    return entry == table.cend() ? text : entry.value();
}

QString languageDisplayName(const QString& code) {
    return normalizeLanguageCode(code) == kChineseCode ? translate(QStringLiteral("Simplified Chinese"))
                                                       : translate(QStringLiteral("English"));
}

}  // namespace vltqt
