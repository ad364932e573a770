/*
 * Builds the failure types and turns any caught exception into text.
 */
#include "app/core/failures.h"

#include <utility>

// The UTF-8 copy is a member so that the pointer from what() lasts as long as the failure.
Failure::Failure(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

CloudFailure::CloudFailure(QString message, int status)
    : TeachingFailure(std::move(message))
    , m_status(status)
{
}

VoiceFailure::VoiceFailure(QString message, int status, QByteArray body)
    : CloudFailure(std::move(message), status)
    , m_body(std::move(body))
{
}

QString failureText(const std::exception_ptr &failure)
{
    try {
        // Rethrowing is how the type is recovered; Failure must be caught before its base
        // std::exception.
        std::rethrow_exception(failure);
    } catch (const Failure &known) {
        return known.text();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}
