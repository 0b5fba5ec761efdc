#include "app/window_settings.h"

#include <QSettings>

#include "core/service_controller.h"
#include "i18n/language.h"

namespace vltqt {
namespace {

const QString kLanguageKey = QStringLiteral("ui/language");
const QString kUrlKey = QStringLiteral("backend/url");
const QString kProgramKey = QStringLiteral("backend/program");
const QString kArgumentsKey = QStringLiteral("backend/arguments");
const QString kGeometryKey = QStringLiteral("window/geometry");

// Named explicitly rather than taken from the application object, whose name
// is the human-readable "Veltrium Wallet": the store is keyed by the file
// name of the client.
QSettings openStore() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Veltrium"),
                     QStringLiteral("vltwallet-qt"));
}

}  // namespace

bool isLocalServiceUrl(const QUrl& url) {
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") ||
           host == QLatin1String("::1");
}

WindowSettings readWindowSettings() {
    QSettings store = openStore();
    WindowSettings s;
    s.language = store.value(kLanguageKey, systemLanguageCode()).toString();
    s.serviceUrl = store.value(kUrlKey, QString::fromLatin1(kDefaultServiceUrl)).toString();
    s.backendProgram = store.value(kProgramKey, defaultBackendProgram()).toString();
    s.backendArguments = store.value(kArgumentsKey, defaultBackendArguments()).toStringList();
    s.windowGeometry = store.value(kGeometryKey).toByteArray();
    return s;
}

void writeWindowSettings(const WindowSettings& settings) {
    QSettings store = openStore();
    store.setValue(kLanguageKey, settings.language);
    store.setValue(kUrlKey, settings.serviceUrl);
    store.setValue(kProgramKey, settings.backendProgram);
    store.setValue(kArgumentsKey, settings.backendArguments);
    store.setValue(kGeometryKey, settings.windowGeometry);
    store.sync();
}

bool repairWindowSettings(WindowSettings& settings) {
    bool changed = false;
    if (backendProgramNeedsRepair(settings.backendProgram)) {
        settings.backendProgram = defaultBackendProgram();
        changed = true;
    }
    if (backendArgumentsNeedRepair(settings.backendArguments)) {
        settings.backendArguments = defaultBackendArguments();
        changed = true;
    }
    // The client never talks to a service on another machine: the service
    // holds the keys and accepts passphrases in the clear over plain HTTP.
    if (!isLocalServiceUrl(QUrl(settings.serviceUrl))) {
        settings.serviceUrl = QString::fromLatin1(kDefaultServiceUrl);
        changed = true;
    }
    return changed;
}

}  // namespace vltqt
