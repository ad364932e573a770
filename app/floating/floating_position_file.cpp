/*
 * Reads and writes a point as a small JSON object with the numbers x and y. Loading and saving are
 * thin coroutines: each packs a plain blocking function with its own copies of the arguments,
 * hands it to offThread and awaits the result. Reading ends in one of three ways: a point, none
 * for an absent file or a number too large for a double, or a thrown failure for anything else
 * that is wrong.
 */
#include "app/floating/floating_position_file.h"

#include "app/core/failures.h"
#include "app/core/file_reading.h"
#include "app/core/json.h"
#include "app/core/off_thread.h"
#include "app/platform/durable_file.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <filesystem>

namespace {

// Finds whether reading stops at a number beyond the range of a double, which
// the JSON reader refuses (its error 406) where a file may well hold one.
class OverflowSpotter final : public nlohmann::json_sax<Json> {
public:
    bool overflow = false;

    // The value callbacks all return true so that reading goes on; a false would stop it before a
    // later number could overflow.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t &) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // Called at the first error, where reading ends. Another kind, such as a syntax error, leaves
    // `overflow` false.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &error) override
    {
        overflow = error.id == 406;
        return false;
    }
};

// The result of sax_parse is not needed, since the spotter holds the answer. `{"x": 1e999, "y":
// 0}` gives true; `{"x": 1,` gives false, as its error is one of syntax.
bool stopsAtNumberOverflow(const QByteArray &text)
{
    OverflowSpotter spotter;
    Json::sax_parse(text.cbegin(), text.cend(), &spotter);
    return spotter.overflow;
}

double numberAt(const Json &object, const char *key)
{
    const Json &value = valueOrNull(object, key);
    // Whole numbers pass as well, so 12 comes back as 12.0, but the string "12" or a null throws.
    if (!value.is_number())
        throw TypeFailure(QStringLiteral("悬浮位置中的 %1 不是数字。").arg(QLatin1String(key)));
    return value.get<double>();
}

std::optional<QPointF> readPosition(const QString &path)
{
    const std::optional<QByteArray> text = readFileIfPresent(path, QStringLiteral("悬浮位置文件无法读取。"));
    if (!text)
        return std::nullopt;
    return parseFloatingPosition(*text);
}

void writePosition(const QString &path, QPointF position)
{
    const QString folder = QFileInfo(path).absolutePath();
    // A result that tests true means failure here.
    if (createPrivateFolders(std::filesystem::path(folder.toStdU16String())))
        throw FileSystemFailure(QStringLiteral("悬浮位置的文件夹无法创建。"));
    Json object = Json::object();
    object["x"] = position.x();
    object["y"] = position.y();
    const QByteArray text = dumpJson(object);
    QFile file(path);
    // write() may take fewer bytes than asked or return -1, so its count is compared with the full
    // size. Without flush(), an error in passing on buffered bytes would surface only when the
    // file closes, where nobody looks.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()
        || !file.flush())
        throw FileSystemFailure(QStringLiteral("悬浮位置文件无法写入。"));
}

} // namespace

std::optional<QPointF> parseFloatingPosition(const QByteArray &text)
{
    Json parsed;
    try {
        parsed = parseJson(text);
    } catch (const FormatFailure &) {
        // The text is read a second time only after the first reading failed, to tell an oversized
        // number from broken text. Broken text keeps its original exception.
        if (stopsAtNumberOverflow(text))
            return std::nullopt;
        throw;
    }
    const Json &object = requireObject(parsed, "floating-window.json");
    const double x = numberAt(object, "x");
    const double y = numberAt(object, "y");
    // One unusable coordinate drops the whole point.
    if (!std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    return QPointF(x, y);
}

QCoro::Task<std::optional<QPointF>> loadFloatingPosition(QString path)
{
    // The lambda owns its copy of the path, so it does not depend on the caller's string.
    auto read = [path] { return readPosition(path); };
    QCoro::Task<std::optional<QPointF>> reading = offThread(std::move(read));
    co_return co_await std::move(reading);
}

QCoro::Task<> saveFloatingPosition(QString path, QPointF position)
{
    auto write = [path, position] { writePosition(path, position); };
    QCoro::Task<> writing = offThread(std::move(write));
    co_await std::move(writing);
}
