#pragma once

#include "app/core/json.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

// How one JSON call of the app ended. QCoro::waitFor (QCoro 0.8) never returns
// when the task fails, so the outcome is settled inside a coroutine that cannot.
struct CallOutcome {
    // "ok", or the failure: "voice", "cloud", "input", "format", "type", "timeout",
    // "connection", "other failure" or "foreign exception".
    QString kind;
    QString message;
    int status = 0; // of a cloud or voice failure
    Json value; // the answer, for "ok"
    QByteArray body; // a voice failure's answer body
};

[[nodiscard]] QCoro::Task<CallOutcome> settleCall(QCoro::Task<Json> call);

// Runs the call to its end.
[[nodiscard]] inline CallOutcome outcomeOf(QCoro::Task<Json> call)
{
    return QCoro::waitFor(settleCall(std::move(call)));
}
