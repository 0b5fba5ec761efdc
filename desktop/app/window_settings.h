// The desktop client's five persistent settings: the interface language, the
// service URL, the backend program and its arguments, and the window
// geometry. They live in the platform's native per-user store under
// organisation "Veltrium" and application "vltwallet-qt".
//
// Also here: the repair rules applied at every start, which replace stored
// values that would make the client talk to another machine or run an
// outdated backend. Nothing about a repair is shown to the user; the caller
// writes the repaired values back.
//
// Call on the GUI thread, after the application object exists: the backend
// defaults are found relative to the client's own executable.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace vltqt {

// The URL the API client starts with and every repaired URL falls back to.
inline constexpr char kDefaultServiceUrl[] = "http://127.0.0.1:19709";

struct WindowSettings {
    QString language;           // "ui/language", as stored (not normalised)
    QString serviceUrl;         // "backend/url"
    QString backendProgram;     // "backend/program"
    QStringList backendArguments;  // "backend/arguments"
    QByteArray windowGeometry;  // "window/geometry", the toolkit's own format
};

// True when the URL's host, fully decoded and lower-cased, is "127.0.0.1",
// "localhost" or "::1". Scheme and port are not looked at.
bool isLocalServiceUrl(const QUrl& url);

// Reads the store; absent keys take their defaults (system language, the
// default URL, defaultBackendProgram(), defaultBackendArguments(), empty
// geometry). A missing or unreadable store reads as all defaults.
WindowSettings readWindowSettings();

// Writes all five keys, every time all of them.
void writeWindowSettings(const WindowSettings& settings);

// Replaces each of program, arguments and URL by its default when it fails
// its rule. Returns true when anything was replaced, so the caller knows the
// store must be rewritten. Language and geometry are never repaired.
bool repairWindowSettings(WindowSettings& settings);

}  // namespace vltqt
