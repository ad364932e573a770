// The yardstick of the start-up benchmark: a bare Qt window of the app's size with a
// line of Chinese text, in a program that loads nothing but Qt Widgets.

#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QLabel window(QStringLiteral("揉按学堂：请登录"));
    window.setObjectName(QStringLiteral("bare-window"));
    window.setAlignment(Qt::AlignCenter);
    window.setWindowTitle(QStringLiteral("揉按学堂"));
    window.setGeometry(10, 10, 1280, 850);
    window.show();
    return QApplication::exec();
}
