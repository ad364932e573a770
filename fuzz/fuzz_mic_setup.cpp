// A line of the microphone check window's output, any bytes: a report is kept only
// when the app keeps reports, and what is read, written again as its line, reads
// back the same.

#include "app/microphone/setup_protocol.h"
#include "fuzz/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <variant>

namespace {

QString shown(const setupProtocol::ReadLine &read)
{
    if (const auto *report = std::get_if<Json>(&read))
        return QStringLiteral("report ") + QString::fromUtf8(dumpJson(*report));
    if (const auto *device = std::get_if<AudioInputDevice>(&read))
        return QStringLiteral("device ") + device->id + u'\n' + device->label;
    return QStringLiteral("nothing");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const bool keepsReports : { false, true }) {
        const setupProtocol::ReadLine read = setupProtocol::readLine(line, keepsReports);
        if (std::holds_alternative<Json>(read) && !keepsReports)
            fuzzCheck::fail("a report is read only when the app keeps reports", line);
        QByteArray written;
        if (const auto *report = std::get_if<Json>(&read))
            written = setupProtocol::reportPrefix + dumpJson(*report);
        else if (const auto *device = std::get_if<AudioInputDevice>(&read))
            written = setupProtocol::resultLine(*device);
        if (!written.isEmpty())
            fuzzCheck::requireEqual("a line read, written again, reads back the same", shown(read),
                shown(setupProtocol::readLine(QString::fromUtf8(written), keepsReports)));
    }
    return 0;
}
