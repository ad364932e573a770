#include "app/entry/main.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();

    QWidget window;
    window.setWindowTitle(QStringLiteral("揉按学堂"));
    window.setGeometry(10, 10, 1280, 850);
    appMain(arguments, window);
    window.show();
    return QApplication::exec();
}
