/*
 * Turns raw billing values into text and holds the last page that loaded. A load passes the answer
 * through readBillPage and stores it together with its page number. It emits pageChanged while
 * loading is still set, then clears loading and emits statusChanged. A ticket number ties an
 * answer to its request, so dispose can let a running call finish without effect.
 */
#include "app/account/member_bill.h"

#include "app/core/failures.h"
#include "app/net/cloud_client.h"

#include <QDateTime>
#include <QPointer>
#include <QUrl>

#include <exception>
#include <initializer_list>
#include <utility>

namespace {

// The sign comes separately because a whole part of zero cannot carry it: -500000 gives
// "-0.500000". The remainder is padded to six digits, so 50 gives "0.000050" and not "0.50".
QString sixDecimals(bool negative, quint64 micros)
{
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(micros / 1'000'000)
        .arg(micros % 1'000'000, 6, 10, QLatin1Char('0'));
}

QString label(const Json &value, std::initializer_list<std::pair<const char *, const char *>> labels)
{
    if (value.is_null())
        return QStringLiteral("未知");
    // A value that is neither null nor text appears as its JSON text, so an unexpected type stays
    // visible.
    if (!value.is_string())
        return toQString(value.dump());
    const std::string &text = value.get_ref<const std::string &>();
    for (const auto &[raw, shown] : labels) {
        if (text == raw)
            return QString::fromUtf8(shown);
    }
    return toQString(text);
}

} // namespace

namespace bill {

QString amount(const Json &micros)
{
    // Integers exactly, without a detour through floating point.
    if (micros.is_number_unsigned())
        return sixDecimals(false, micros.get<quint64>());
    // Unsigned numbers also count as integers here, so they must be handled first; one above the
    // qint64 range would otherwise come out wrong.
    if (micros.is_number_integer()) {
        const qint64 value = micros.get<qint64>();
        // Negating the lowest qint64 would overflow, while unsigned subtraction wraps to the right
        // magnitude: -1500000 becomes 1500000.
        const quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
        return sixDecimals(value < 0, magnitude);
    }
    if (micros.is_number_float())
        return QString::number(micros.get<double>() / 1'000'000, 'f', 6);
    return sixDecimals(false, 0);
}

QString time(qint64 created)
{
    // Shifting UTC by eight hours keeps the computer's own time zone out of it: 0 gives
    // "1970-01-01 08:00:00".
    const QDateTime beijing = QDateTime::fromMSecsSinceEpoch(created, Qt::UTC).addSecs(8 * 3600);
    const QDate date = beijing.date();
    const QTime clock = beijing.time();
    const auto two = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(date.year())
        .arg(two(date.month()), two(date.day()), two(clock.hour()), two(clock.minute()), two(clock.second()));
}

QString kindLabel(const Json &kind)
{
    return label(
        kind, { { "quick", "快问" }, { "thought", "思考" }, { "asr", "语音识别" }, { "tts", "回答朗读" } });
}

QString stateLabel(const Json &state)
{
    return label(state,
        { { "completed", "完成" }, { "failed", "失败" }, { "interrupted", "中断" },
            { "running", "处理中" } });
}

QString path(const QString &memberId, int page)
{
    // Encoding turns an "&" in the id into "%26", so it cannot begin another parameter.
    return QStringLiteral("/api/admin/billing?userId=")
        + QString::fromLatin1(QUrl::toPercentEncoding(memberId)) + QStringLiteral("&page=")
        + QString::number(page);
}

} // namespace bill

MemberBill::MemberBill(CloudClient &client, QString memberId, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_memberId(std::move(memberId))
{
}

bool MemberBill::canGoForward() const
{
    // With 100 records and 50 a page, page 0 gives 50 < 100 and page 1 gives 100 < 100, so page 1
    // is the last.
    return !m_loading && m_data && qint64(m_page + 1) * bill::pageSize < total();
}

QCoro::Task<> MemberBill::load(int page)
{
    if (m_loading)
        co_return;
    const quint64 ticket = ++m_ticket;
    m_loading = true;
    m_error.reset();
    emit statusChanged();

    const QPointer<MemberBill> guard(this);
    std::optional<BillPage> answer;
    QString failure;
    try {
        auto calling = m_client.call(bill::path(m_memberId, page));
        const Json received = co_await calling;
        // Bad data is refused whole, before it replaces the page on screen.
        answer = readBillPage(received);
    } catch (const Failure &caught) {
        failure = caught.text();
    } catch (const std::exception &caught) {
        failure = QString::fromUtf8(caught.what());
    }
    // The object may have been destroyed during the wait, so the guard is tested before any member
    // is read.
    if (!guard || ticket != m_ticket)
        co_return;
    if (answer) {
        // Both members change before the signal, so a slot never sees new data with the old page
        // number.
        m_data = std::move(answer);
        m_page = page;
        emit pageChanged();
    } else {
        m_error = failure;
    }
    m_loading = false;
    emit statusChanged();
}

void MemberBill::dispose()
{
    ++m_ticket;
    // The overtaken load returns without clearing the flag, so it is cleared here; otherwise no
    // further load could start.
    if (std::exchange(m_loading, false))
        emit statusChanged();
}
