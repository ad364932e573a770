#pragma once

#include "app/core/failures.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

// What the fuzz targets share: how a call ended, and a stop that libFuzzer
// records as a crash with its input.
namespace fuzzCheck {

// "" when the call returned, else the failure's kind and message. Anything that
// is not one of our failures escapes: the product never lets those out either.
template<typename Call> QString outcomeOf(Call &&call)
{
    try {
        call();
        return {};
    } catch (const Failure &failure) {
        return QString::fromLatin1(typeid(failure).name()) + QStringLiteral(": ") + failure.message();
    }
}

[[noreturn]] inline void fail(const char *rule, const QString &detail)
{
    std::fprintf(stderr, "%s\n%s\n", rule, detail.toUtf8().constData());
    std::abort();
}

// Both sides are text forms, so a failed rule shows what differed.
inline void requireEqual(const char *rule, const QString &first, const QString &second)
{
    if (first != second)
        fail(rule, first + QStringLiteral("\n----\n") + second);
}

} // namespace fuzzCheck
