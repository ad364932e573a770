#include "app/update/attempt_id.h"

#include "app/core/failures.h"

#include <QDateTime>
#include <QRegularExpression>

#include <sodium.h>

bool isAttemptId(const QString &id)
{
    // Anchored as a whole: "$" alone would also take a final line feed, which then names another folder.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{13}-[0-9]+")));
    return pattern.match(id).hasMatch();
}

QString newAttemptId()
{
    if (sodium_init() < 0)
        throw StateFailure(QStringLiteral("无法初始化加密库"));
    const quint32 random = randombytes_uniform(quint32(1) << 30);
    return QStringLiteral("%1-%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(random);
}
