// The main window's warning boxes, at most one open per key.
//
// A box is opened window-modal and without a nested event loop
// (QMessageBox::open), so replies, timer ticks and status messages keep
// arriving while it is shown, exactly as with a modal exec(), but a second
// failure cannot open a box inside the first. Bounding the boxes matters
// because the refresh timer keeps retrying a backend that fails to start:
// with one box per failure, an unattended window would pile up boxes
// without limit.
//
// The tracker owns no box: each box is a child of the parent widget and
// deletes itself when closed. GUI thread only.
#pragma once

#include <functional>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QMessageBox;
class QWidget;

namespace vltqt {

class WarningBoxes : public QObject {
    Q_OBJECT

public:
    explicit WarningBoxes(QWidget* parent);

    // Opens a warning box with a single OK button under `parent` unless a box
    // for `key` is still open. Returns true when it opened one; `onClosed`
    // then runs once the user has closed it (unless this tracker is gone).
    bool open(const QString& key, const QString& title, const QString& text,
              std::function<void()> onClosed);

    // The open box for `key`, or nullptr.
    QMessageBox* openBox(const QString& key) const;

private:
    QWidget* parent_;
    QHash<QString, QPointer<QMessageBox>> open_;
};

}  // namespace vltqt
