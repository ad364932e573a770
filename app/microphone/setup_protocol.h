#pragma once

#include "app/core/json.h"
#include "app/microphone/mic_metrics.h"

#include <QString>

#include <chrono>
#include <variant>

// The lines the microphone check window writes to its standard output when it
// closes, and how the app that started it reads them: a report of the scan, then
// the device the learner chose. Each is a prefix and compact UTF-8 JSON.
namespace setupProtocol {

inline constexpr char reportPrefix[] = "PALMCRAFT_MIC_REPORT=";
inline constexpr char resultPrefix[] = "PALMCRAFT_MIC_RESULT=";
// Lines this long or longer are not read.
inline constexpr qsizetype longestReportLine = 65536;
inline constexpr qsizetype longestResultLine = 16384;

// Local time with milliseconds and, when there are any, microseconds:
// "2025-03-07T09:05:31.042" or "2025-03-07T09:05:31.042117".
[[nodiscard]] QString reportTime(std::chrono::system_clock::time_point time);

// The report line of a scan (time, then each device's label and summary), without the line break.
[[nodiscard]] QByteArray reportLine(
    std::chrono::system_clock::time_point time, const QList<MicResult> &results);
// The result line of the chosen device, without the line break.
[[nodiscard]] QByteArray resultLine(const AudioInputDevice &device);

// What one line of the check window's output means to the app: nothing, a report to
// keep (only when the app keeps reports), or the chosen device.
using ReadLine = std::variant<std::monostate, Json, AudioInputDevice>;
[[nodiscard]] ReadLine readLine(const QString &line, bool keepsReports);

} // namespace setupProtocol
