// The built-in English to Simplified Chinese translation table, internal to
// the interface-language module: language.cpp looks texts up in it and the
// language tests inspect it. Pages and the window use translate() instead.
//
// translationPairs() is the list of pairs as written in translations.cpp,
// constant data readable from any thread. translationTable() is the map built
// from that list on its first call (a function-local static, so concurrent
// first calls wait for one build); it is never changed afterwards and lives
// until the process ends, so reading it from several threads is safe.
#pragma once

#include <span>

#include <QMap>
#include <QString>

namespace vltqt {

// One row of the table; both texts are UTF-8 and hold exactly what the code
// passes to translate(), placeholders, blanks and line breaks included.
struct TranslationPair {
    const char* english;
    const char* chinese;
};

// Every pair in the order written, grouped by the part of the interface that
// shows it. A key may be listed in more than one group, always with the same
// Chinese text ("Receive" is both a navigation label and a group title).
std::span<const TranslationPair> translationPairs();

// The pairs as a map from English key to Chinese text, ordered by key.
const QMap<QString, QString>& translationTable();

}  // namespace vltqt
