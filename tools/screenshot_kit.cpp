#include "tools/screenshot_kit.h"

#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <cstdio>

Shooter::Shooter(QDir folder, QString suffix)
    : m_folder(std::move(folder))
    , m_suffix(std::move(suffix))
{
}

void Shooter::shoot(QWidget &widget, const char *name)
{
    widget.show();
    // Layout, style polish and the first paint all happen on later turns of the loop.
    QTest::qWait(400);
    save(widget.grab(), name);
}

void Shooter::shootFromScreen(QWidget &window, const char *name)
{
    window.show();
    QTest::qWait(400);
    // A frameless window: Qt's frame margins of the frame it dropped may be stale.
    const QRect area = window.geometry();
    save(window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()), name);
}

void Shooter::save(const QPixmap &picture, const char *name)
{
    const QString path = m_folder.filePath(QString::fromUtf8(name) + m_suffix + QStringLiteral(".png"));
    if (!picture.save(path))
        fail(QStringLiteral("cannot write ") + path);
}

void Shooter::fail(const QString &message)
{
    // UTF-8, not the local code page: under Wine too the message lands on a Linux terminal.
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    m_ok = false;
}

void waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit, const char *what)
{
    if (!QTest::qWaitFor(condition, int(limit.count())))
        throw ShotFailure(std::string("timed out after ") + std::to_string(limit.count()) + " ms: " + what);
}
