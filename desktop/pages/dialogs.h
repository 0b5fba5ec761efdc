// The one seam through which pages and the main window open modal dialogs:
// file choosers, information, warning and question boxes. Production code
// uses the Qt dialogs; tests install their own `Dialogs` to answer without
// running a modal loop.
//
// GUI thread only. The installed object is not owned.
#pragma once

#include <QString>

class QWidget;

namespace vltqt {

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Native open-file dialog; an empty result means the user cancelled.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter);
    // Native save-file dialog; an empty result means the user cancelled.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                                 const QString& filter);
    // Modal boxes with a single OK button.
    virtual void information(QWidget* parent, const QString& title, const QString& text);
    virtual void warning(QWidget* parent, const QString& title, const QString& text);
    // Yes/No question; true when the user answered Yes.
    virtual bool question(QWidget* parent, const QString& title, const QString& text);
};

// The dialogs in use: the Qt ones unless a test installed others.
Dialogs& dialogs();

// Installs `replacement` (nullptr restores the Qt dialogs). The caller keeps
// ownership and must uninstall it before destroying it.
void setDialogs(Dialogs* replacement);

}  // namespace vltqt
