/*
 * Draws 32 random hex digits, overwrites two with fixed marks, then cuts them into dashed groups.
 */
#include "app/core/request_id.h"

#include "app/core/failures.h"

#include <sodium.h>

QString newRequestId()
{
    // Evaluated once, so a failure lasts for the process; 1 means already initialised and passes.
    static const bool sodiumReady = sodium_init() >= 0;
    if (!sodiumReady)
        throw StateFailure(QStringLiteral("安全随机数不可用"));
    static constexpr char hexDigits[] = "0123456789abcdef";
    QString digits;
    for (int i = 0; i < 32; ++i)
        digits += QLatin1Char(hexDigits[randombytes_uniform(16)]);
    digits[12] = u'4'; // version 4
    // Fixing the whole digit leaves 30 random ones, 120 bits.
    digits[16] = u'8'; // variant 10xx
    return digits.first(8) + u'-' + digits.sliced(8, 4) + u'-' + digits.sliced(12, 4) + u'-'
        + digits.sliced(16, 4) + u'-' + digits.sliced(20);
}
