#include "app/ui/after_first_paint.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// A window filled by an opaque child, as the app's window is by its pages: the window
// itself then gets no paint event of its own.
std::unique_ptr<QWidget> filledWindow()
{
    auto window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *child = new QLabel(QStringLiteral("揉按学堂"));
    child->setAutoFillBackground(true);
    layout->addWidget(child);
    window->resize(200, 100);
    return window;
}

} // namespace

class TestAfterFirstPaint final : public QObject {
    Q_OBJECT

private slots:
    // Once, after the frame, and not for another window's frame.
    void callsOnceAfterTheFirstFrame()
    {
        const auto window = filledWindow();
        int calls = 0;
        afterFirstPaint(*window, [&calls] { ++calls; });
        QLabel other(QStringLiteral("另一个窗口"));
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QCoreApplication::processEvents();
        QCOMPARE(calls, 0);

        window->show();
        QTRY_COMPARE(calls, 1);
        window->update();
        window->findChild<QLabel *>()->repaint();
        QCoreApplication::processEvents();
        QCOMPARE(calls, 1);
    }

    void neverAfterTheWindowIsGone()
    {
        auto window = filledWindow();
        bool called = false;
        afterFirstPaint(*window, [&called] { called = true; });
        window.reset();
        QLabel other(QStringLiteral("另一个窗口"));
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }
};

QTEST_MAIN(TestAfterFirstPaint)
#include "test_after_first_paint.moc"
