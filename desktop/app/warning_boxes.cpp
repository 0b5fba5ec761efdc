#include "app/warning_boxes.h"

#include <QMessageBox>
#include <QWidget>

namespace vltqt {

WarningBoxes::WarningBoxes(QWidget* parent) : parent_(parent) {}

bool WarningBoxes::open(const QString& key, const QString& title, const QString& text,
                        std::function<void()> onClosed) {
    if (openBox(key) != nullptr) return false;
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, parent_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    open_.insert(key, box);
    // This tracker is the context of the connection, so a box destroyed with
    // the window after the tracker has gone reports to nobody.
    connect(box, &QDialog::finished, this, [this, key, onClosed = std::move(onClosed)] {
        open_.remove(key);
        if (onClosed) onClosed();
    });
    box->open();
    return true;
}

QMessageBox* WarningBoxes::openBox(const QString& key) const {
    const auto it = open_.constFind(key);
    return it == open_.constEnd() ? nullptr : it->data();
}

}  // namespace vltqt
