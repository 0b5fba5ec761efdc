// Interface language of the desktop client: the two language codes ("en" and
// "zh_CN"), the process-wide current language and the built-in English to
// Simplified Chinese translation table.
//
// Every text the user sees passes through translate() before its numbered
// placeholders ("%1", "%2", ...) are filled. The table is built once, on the
// first lookup made while Chinese is current, and is read-only afterwards;
// the build is safe against concurrent first calls. The current language is
// meant to be changed on the GUI thread only.
#pragma once

#include <QString>

namespace vltqt {

// "en" or "zh_CN". Starts as systemLanguageCode(), taken on the first call of
// any function of this header that reads or writes the current language.
QString currentLanguage();

// "zh_CN" when the system locale's name (for example zh_TW or en_US) begins
// with "zh", else "en". The system locale is the operating system's (on Unix
// taken from the environment at start-up); QLocale::setDefault() does not
// change it.
QString systemLanguageCode();

// The language code for a locale name in QLocale::name() form (language and
// territory joined by an underscore, "C" for the POSIX default): "zh_CN" for
// every Chinese locale, whatever its territory or script, else "en".
// systemLanguageCode() is this function applied to the system locale.
QString languageCodeForLocaleName(const QString& localeName);

// "zh_CN" for any code beginning with "zh" (case-sensitive), else "en".
QString normalizeLanguageCode(const QString& code);

// Stores normalizeLanguageCode(code) as the current language.
void setCurrentLanguage(const QString& code);

// The Chinese text for `text` when the current language is "zh_CN" and the
// table has an entry for it; `text` unchanged otherwise.
QString translate(const QString& text);

// translate("Simplified Chinese") for codes beginning with "zh", else
// translate("English").
QString languageDisplayName(const QString& code);

}  // namespace vltqt
