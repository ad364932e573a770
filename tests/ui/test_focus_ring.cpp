/*
 * Checks that a button shows a focus ring when the keyboard brings focus to it and none when the
 * mouse does. Each row supplies a function that makes one kind of button; the test puts it between
 * two text fields, moves focus back and forth, and looks both for the ring widget and at a pixel
 * of the window's rendering. The same pixel is read before and after, so the window must be active
 * and focus must start in the first field.
 */
#include "app/ui/answer_buttons.h"
#include "app/ui/tap_card.h"
#include "app/ui/theme.h"
#include "app/ui/title_bar.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace {

using MakeButton = std::function<QWidget *()>;

// Sum of the three channel differences: 0 for equal colours, 765 for black against white.
int distance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// A field, the button under test, and another field after it.
struct Window {
    explicit Window(const MakeButton &make)
    {
        auto *layout = new QVBoxLayout(&widget);
        // The spacing and margins leave clear page around the button, where the ring is drawn and
        // ringPixel looks.
        layout->setSpacing(16);
        layout->setContentsMargins(24, 24, 24, 24);
        // Adding the widgets gives them their parent one by one, and that order is the Tab order
        // the test walks through.
        layout->addWidget(before);
        layout->addWidget(make());
        layout->addWidget(after);
        widget.resize(420, 320);
        widget.show();
        widget.activateWindow();
    }

    [[nodiscard]] QWidget *button() const
    {
        // make() may return a widget that merely contains the button, as the title bar does, so
        // the button is searched for among all descendants.
        for (QWidget *candidate : widget.findChildren<QWidget *>()) {
            if (qobject_cast<QAbstractButton *>(candidate))
                return candidate;
        }
        return nullptr;
    }
    [[nodiscard]] QWidget *ring() const
    {
        auto *ring = widget.findChild<QWidget *>(QStringLiteral("focus-ring"));
        // A hidden ring counts as none, so it does not matter whether it is deleted or just
        // hidden.
        return ring && ring->isVisible() ? ring : nullptr;
    }
    // The middle of the ring's top edge, in the window.
    [[nodiscard]] QColor ringPixel()
    {
        const QWidget *target = button();
        // Three pixels above the button: one 100 wide with its corner at (24, 68) gives the point
        // (74, 65).
        const QPoint top = target->mapTo(&widget, QPoint(target->width() / 2, 0)) - QPoint(0, 3);
        return widget.grab().toImage().pixelColor(top);
    }

    QWidget widget;
    QLineEdit *before = new QLineEdit;
    QLineEdit *after = new QLineEdit;
};

} // namespace

Q_DECLARE_METATYPE(MakeButton)

// Keyboard users see which button Space would press: a ring around it, in a colour
// that stands out on the page and beside a filled green button alike. A mouse user
// gets none.
class TestFocusRing final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { theme::apply(*qApp); }

    void buttons_data()
    {
        // Functions rather than finished widgets, so each row's button is made inside its own
        // window and deleted with it.
        QTest::addColumn<MakeButton>("make");
        QTest::newRow("filled") << MakeButton([] { return filledButton(QStringLiteral("登录")); });
        QTest::newRow("outlined") << MakeButton([] { return outlinedButton(QStringLiteral("刷新")); });
        QTest::newRow("text") << MakeButton([] { return textButton(QStringLiteral("取消")); });
        QTest::newRow("card") << MakeButton([] {
            auto *card = new TapCard;
            card->addContent(new QLabel(QStringLiteral("推拿学")));
            return card;
        });
        QTest::newRow("back arrow") << MakeButton([] {
            return new TitleBar(QStringLiteral("book"), QStringLiteral("推拿学"), TitleBar::Back::shown);
        });
    }

    void buttons()
    {
        QFETCH(MakeButton, make);
        Window window(make);
        QVERIFY(QTest::qWaitForWindowActive(&window.widget));
        QWidget *button = window.button();
        // With focus in the first field there is no ring yet, so this is the bare page colour.
        window.before->setFocus(Qt::MouseFocusReason);
        const QColor plain = window.ringPixel();

        QTest::keyClick(&window.widget, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button);
        QWidget *ring = window.ring();
        QVERIFY(ring);
        QVERIFY(ring->geometry().contains(button->geometry().adjusted(-2, -2, 2, 2)));
        const QColor ringed = window.ringPixel();
        // The two limits work together: near the ring's colour with focus, far from it without, so
        // a page already in that colour could not pass.
        QVERIFY2(distance(ringed, QColor(theme::seed)) < 80, qPrintable(ringed.name()));
        QVERIFY2(distance(plain, QColor(theme::seed)) > 150, qPrintable(plain.name()));

        // On to the next field, and back with Shift+Tab.
        QTest::keyClick(&window.widget, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window.after);
        QVERIFY(!window.ring());
        QTest::keyClick(&window.widget, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), button);
        QVERIFY(window.ring());

        // The mouse takes over: the ring goes, and a click gives none.
        QTest::mouseClick(window.after, Qt::LeftButton);
        QVERIFY(!window.ring());
        // The button does hold focus here; the reason for the focus, not focus itself, decides
        // about the ring.
        button->setFocus(Qt::MouseFocusReason);
        QCOMPARE(QApplication::focusWidget(), button);
        QVERIFY(!window.ring());
    }
};

QTEST_MAIN(TestFocusRing)
#include "test_focus_ring.moc"
