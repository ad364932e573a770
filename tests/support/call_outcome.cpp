/*
 * Turns the end of a JSON call, answer or exception, into a plain value that a test can compare.
 * settleCall awaits the call and catches whatever it throws, and failed builds the outcome for the
 * app's own failure types.
 */
#include "tests/support/call_outcome.h"

#include "app/core/failures.h"

namespace {

CallOutcome failed(const char *kind, const Failure &failure, int status = 0, QByteArray body = {})
{
    // The value stays an empty Json, so a test tells success by the kind and not by the value.
    return { QString::fromLatin1(kind), failure.message(), status, Json(), std::move(body) };
}

} // namespace

QCoro::Task<CallOutcome> settleCall(QCoro::Task<Json> call)
{
    // Handlers are tried from top to bottom, so the general Failure has to come after the specific
    // ones, or it would take them first and their kind would be lost.
    try {
        CallOutcome outcome;
        outcome.value = co_await std::move(call);
        outcome.kind = QStringLiteral("ok");
        co_return outcome;
    } catch (const VoiceFailure &failure) {
        co_return failed("voice", failure, failure.status(), failure.body());
    } catch (const CloudFailure &failure) {
        co_return failed("cloud", failure, failure.status());
    } catch (const InputFailure &failure) {
        co_return failed("input", failure);
    } catch (const FormatFailure &failure) {
        co_return failed("format", failure);
    } catch (const TypeFailure &failure) {
        co_return failed("type", failure);
    } catch (const TimeoutFailure &failure) {
        co_return failed("timeout", failure);
    } catch (const ConnectionFailure &failure) {
        co_return failed("connection", failure);
    } catch (const Failure &failure) {
        co_return failed("other failure", failure);
    } catch (...) {
        co_return CallOutcome { QStringLiteral("foreign exception"), {}, 0, Json(), {} };
    }
}
