/*
 * Forwards each virtual call to Qt's static modal functions and keeps one file-wide pointer that
 * decides which object dialogs() hands out. A change made through setDialogs() takes effect at the
 * next dialogs() call.
 */
#include "pages/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace vltqt {
namespace {

Dialogs qtDialogs;
// Null selects qtDialogs, so dialogs() works without any setup.
Dialogs* installed = nullptr;

}  // namespace

QString Dialogs::openFileName(QWidget* parent, const QString& caption, const QString& dir,
                              const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString Dialogs::saveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                              const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, proposed, filter);
}

void Dialogs::information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

void Dialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}

bool Dialogs::question(QWidget* parent, const QString& title, const QString& text) {
    // Any result other than Yes counts as a refusal, including No returned when Escape dismisses
    // the box.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

Dialogs& dialogs() { return installed != nullptr ? *installed : qtDialogs; }

void setDialogs(Dialogs* replacement) { installed = replacement; }

}  // namespace vltqt
