// The yardstick of the start-up benchmark: a bare Qt window of the app's size, shown
// the same way, in a program that loads nothing but Qt Widgets.

#include "bench/first_paint.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QWidget window;
    FirstPaint firstPaint;
    measureFirstPaint(window, firstPaint);
    window.show();
    return QApplication::exec();
}
