// Helpers shared by the page tests: a dialog seam that records every call
// and answers from prepared values, a guard that puts the interface
// language back, records built in code, and the two keyboard and screen
// reader checks every page must pass.
#pragma once

#include <memory>
#include <vector>

#include <QAccessible>
#include <QList>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "core/records.h"
#include "i18n/language.h"
#include "pages/dialogs.h"

namespace pagetest {

// Installed for its lifetime; never opens a window, so no modal loop can
// block a test.
class RecordingDialogs : public vltqt::Dialogs {
public:
    struct Call {
        QString kind;  // "open", "save", "information", "warning", "question"
        QString title;
        QString text;  // box text, or the start directory / proposed name
        QString filter;
    };

    RecordingDialogs() { vltqt::setDialogs(this); }
    ~RecordingDialogs() override { vltqt::setDialogs(nullptr); }
    RecordingDialogs(const RecordingDialogs&) = delete;
    RecordingDialogs& operator=(const RecordingDialogs&) = delete;

    QString openFileName(QWidget*, const QString& caption, const QString& dir,
                         const QString& filter) override {
        calls.append({QStringLiteral("open"), caption, dir, filter});
        return fileAnswer;
    }
    QString saveFileName(QWidget*, const QString& caption, const QString& proposed,
                         const QString& filter) override {
        calls.append({QStringLiteral("save"), caption, proposed, filter});
        return fileAnswer;
    }
    void information(QWidget*, const QString& title, const QString& text) override {
        calls.append({QStringLiteral("information"), title, text, QString()});
    }
    void warning(QWidget*, const QString& title, const QString& text) override {
        calls.append({QStringLiteral("warning"), title, text, QString()});
    }
    bool question(QWidget*, const QString& title, const QString& text) override {
        calls.append({QStringLiteral("question"), title, text, QString()});
        return questionAnswer;
    }

    QList<Call> calls;
    QString fileAnswer;  // empty: the user cancels the file dialog
    bool questionAnswer = true;
};

// Restores English when a test that switched languages ends, pass or fail.
class LanguageGuard {
public:
    explicit LanguageGuard(const QString& code) { vltqt::setCurrentLanguage(code); }
    ~LanguageGuard() { vltqt::setCurrentLanguage(QStringLiteral("en")); }
    LanguageGuard(const LanguageGuard&) = delete;
    LanguageGuard& operator=(const LanguageGuard&) = delete;
};

inline vltqt::KeySummary key(const QString& label, const QString& address,
                             const QString& pubkeyHex) {
    vltqt::KeySummary k;
    k.label = label;
    k.address = address;
    k.pubkey_hex = pubkeyHex;
    return k;
}

inline vltqt::Overview overviewWithKeys(const QList<vltqt::KeySummary>& keys) {
    vltqt::Overview o;
    o.wallet.exists = true;
    o.wallet.network = QStringLiteral("simnet");
    o.wallet.keys = keys;
    o.wallet.key_count = int(keys.size());
    return o;
}

// A widget that hands its focus to a proxy (as a spin box's inner line edit
// does) is not a stop of its own: Tab stops at the widget it serves.
inline bool takesKeyboardFocus(const QWidget* w, const QWidget* root) {
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(root) &&
           w->focusProxy() == nullptr;
}

inline QString describe(const QWidget* w) {
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()),
                                           w->objectName());
}

// Every control a keyboard user can reach must have a name for a screen
// reader. Returns the controls that have none.
inline QStringList unnamedFocusableControls(QWidget* root) {
    QStringList unnamed;
    const QList<QWidget*> children = root->findChildren<QWidget*>();
    for (QWidget* w : children) {
        if (!takesKeyboardFocus(w, root)) {
            continue;
        }
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        if (iface == nullptr || iface->text(QAccessible::Name).trimmed().isEmpty()) {
            unnamed << describe(w);
        }
    }
    return unnamed;
}

inline QString accessibleName(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface != nullptr ? iface->text(QAccessible::Name) : QString();
}

// The name of the label that labels `w` (its buddy label), as assistive
// technology finds it through the accessibility relations. On Unix a combo
// box announces its current entry as its name and its label only this way.
inline QString accessibleLabel(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    if (iface == nullptr) {
        return QString();
    }
    const auto labels = iface->relations(QAccessible::Label);
    return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
}

// Object names of the controls Tab visits inside `root`, in order, starting
// at `first`.
inline QStringList tabOrder(QWidget* root, QWidget* first) {
    QStringList order;
    QWidget* w = first;
    do {
        if (root->isAncestorOf(w) && takesKeyboardFocus(w, root)) {
            order << w->objectName();
        }
        w = w->nextInFocusChain();
    } while (w != nullptr && w != first);
    return order;
}

// One spy on every signal the page class declares itself, so a test can
// show that an action emitted none of them.
class PageSignalSpies {
public:
    explicit PageSignalSpies(QObject* page) {
        const QMetaObject* meta = page->metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal) {
                spies.push_back(std::make_unique<QSignalSpy>(page, method));
                names << QString::fromLatin1(method.name());
            }
        }
    }

    // Names of the signals that fired, with their counts.
    QStringList fired() const {
        QStringList out;
        for (std::size_t i = 0; i < spies.size(); ++i) {
            if (!spies[i]->isEmpty()) {
                out << QStringLiteral("%1 x%2").arg(names[qsizetype(i)]).arg(spies[i]->size());
            }
        }
        return out;
    }

    QStringList names;

private:
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};

}  // namespace pagetest
