// Entry point of vltwallet-qt: the application identity and the one window.
// The client has no command-line options of its own.
#include <QApplication>
#include <QIcon>

#include "app/main_window.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltrium Wallet"));
    QApplication::setOrganizationName(QStringLiteral("Veltrium"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/veltrium-icon-256.png")));

    vltqt::MainWindow window;
    window.show();
    return QApplication::exec();
}
