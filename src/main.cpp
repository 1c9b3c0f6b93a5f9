#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillmote");
    QApplication::setOrganizationDomain("pebblewright.com");
    // A tray application stays running with no window open.
    QApplication::setQuitOnLastWindowClosed(false);
    return QApplication::exec();
}
