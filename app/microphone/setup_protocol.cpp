/*
 * Writes and reads the prefixed JSON lines that pass between the check window and the app.
 * reportLine and resultLine build them, and readLine sorts one incoming line by its prefix and
 * checks the fields it needs. A line with a wrong prefix, length or shape reads as nothing instead
 * of failing.
 */
#include "app/microphone/setup_protocol.h"

#include "app/core/failures.h"

#include <QDateTime>

namespace setupProtocol {

QString reportTime(std::chrono::system_clock::time_point time)
{
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch());
    const qint64 microseconds = sinceEpoch.count();
    // Floor division, so that times before 1970 keep a positive remainder.
    const qint64 milliseconds = microseconds >= 0 ? microseconds / 1000 : (microseconds - 999) / 1000;
    // Stays within 0 to 999: for -1 µs the floor gives -1 ms and 999 here, where plain division
    // would give 0 ms and -1.
    const qint64 extra = microseconds - milliseconds * 1000;
    QString text
        = QDateTime::fromMSecsSinceEpoch(milliseconds).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Zero-padded to three digits, so that it continues the fraction: 42117 µs past the second
    // gives ".042", then "117".
    if (extra != 0)
        text += QStringLiteral("%1").arg(extra, 3, 10, QLatin1Char('0'));
    return text;
}

QByteArray reportLine(std::chrono::system_clock::time_point time, const QList<MicResult> &results)
{
    Json report = Json::object();
    report["time"] = toStd(reportTime(time));
    report["results"] = Json::array();
    for (const MicResult &result : results) {
        Json device = Json::object();
        device["device"] = toStd(result.device.label);
        device["message"] = toStd(result.summary());
        report["results"].push_back(std::move(device));
    }
    return reportPrefix + dumpJson(report);
}

QByteArray resultLine(const AudioInputDevice &device)
{
    Json chosen = Json::object();
    chosen["id"] = toStd(device.id);
    chosen["label"] = toStd(device.label);
    return resultPrefix + dumpJson(chosen);
}

namespace {

// The object after the prefix, or null when the text is not a JSON object.
Json objectAfter(const QString &line, qsizetype prefixLength)
{
    try {
        // The callers have matched the prefix first, so the line is at least prefixLength long, as
        // sliced() requires.
        Json value = parseJson(line.sliced(prefixLength).toUtf8());
        return value.is_object() ? value : Json();
    } catch (const Failure &) {
        return Json();
    }
}

} // namespace

ReadLine readLine(const QString &line, bool keepsReports)
{
    const QLatin1StringView report(reportPrefix);
    const QLatin1StringView result(resultPrefix);
    // The length counts UTF-16 units, prefix included. A report that is not wanted or is too long
    // falls through to the second test, where its prefix does not match.
    if (keepsReports && line.startsWith(report) && line.size() < longestReportLine) {
        Json object = objectAfter(line, report.size());
        // Only the outer shape is checked; the entries of "results" are passed on as they came.
        if (valueOrNull(object, "time").is_string() && valueOrNull(object, "results").is_array())
            return object;
    } else if (line.startsWith(result) && line.size() < longestResultLine) {
        const Json object = objectAfter(line, result.size());
        const Json &id = valueOrNull(object, "id");
        const Json &label = valueOrNull(object, "label");
        if (id.is_string() && label.is_string())
            return AudioInputDevice { toQString(id.get<std::string>()), toQString(label.get<std::string>()) };
    }
    return std::monostate();
}

} // namespace setupProtocol
