// The smallest Qt program with a notification-area icon: the reference that the program's time to icon
// and memory are measured against. One icon, no menu, no windows.

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap picture(16, 16);
    picture.fill(QColor(40, 110, 200));
    QSystemTrayIcon icon{QIcon(picture)};
    icon.show();
    return app.exec();
}
