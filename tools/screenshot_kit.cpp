#include "tools/screenshot_kit.h"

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
    const QString path = m_folder.filePath(QString::fromUtf8(name) + m_suffix + QStringLiteral(".png"));
    if (!widget.grab().save(path))
        fail(QStringLiteral("cannot write ") + path);
}

void Shooter::fail(const QString &message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    m_ok = false;
}

void waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit, const char *what)
{
    if (!QTest::qWaitFor(condition, int(limit.count())))
        throw ShotFailure(std::string("timed out after ") + std::to_string(limit.count()) + " ms: " + what);
}
