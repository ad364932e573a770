#include "app/floating/floating_position_file.h"

#include "app/core/failures.h"
#include "app/core/file_reading.h"
#include "app/core/json.h"
#include "app/core/off_thread.h"
#include "app/platform/durable_file.h"

#include <filesystem>
#include <set>
#include <string>

namespace {

// Finds where reading stops at a number beyond the range of a double, which the
// JSON reader refuses (its error 406) where a file may well hold one, and under
// which key of the outermost object that number stands.
class OverflowSpotter final : public nlohmann::json_sax<Json> {
public:
    struct Overflow {
        std::size_t start;
        std::size_t length;
        std::string key;
    };
    std::optional<Overflow> overflow;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override { return ++m_depth, true; }
    bool key(string_t &key) override
    {
        if (m_depth == 1)
            m_key = key;
        return true;
    }
    bool end_object() override { return --m_depth, true; }
    bool start_array(std::size_t) override { return ++m_depth, true; }
    bool end_array() override { return --m_depth, true; }
    bool parse_error(
        std::size_t end, const std::string &token, const nlohmann::detail::exception &error) override
    {
        if (error.id == 406 && token.size() <= end)
            overflow = Overflow { end - token.size(), token.size(), m_depth == 1 ? m_key : std::string() };
        return false;
    }

private:
    int m_depth = 0;
    std::string m_key;
};

// The text with every number beyond the range of a double replaced by 0, and the
// outermost keys that held one: such a number is as good as infinite, which is
// not a place, yet the rest of the file must still be sound.
std::pair<QByteArray, std::set<std::string>> withoutOverflow(QByteArray text)
{
    std::set<std::string> overflowed;
    for (;;) {
        OverflowSpotter spotter;
        Json::sax_parse(text.cbegin(), text.cend(), &spotter);
        if (!spotter.overflow)
            return { text, overflowed };
        overflowed.insert(spotter.overflow->key);
        text.replace(qsizetype(spotter.overflow->start), qsizetype(spotter.overflow->length), "0");
    }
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
    Json object = Json::object();
    object["x"] = position.x();
    object["y"] = position.y();
    const std::string text = object.dump();
    if (writeFileDurably(std::filesystem::path(path.toStdU16String()), text))
        throw FileSystemFailure(QStringLiteral("悬浮位置文件无法写入。"));
}

} // namespace

std::optional<QPointF> parseFloatingPosition(const QByteArray &text)
{
    const auto [readable, overflowed] = withoutOverflow(text);
    const Json parsed = parseJson(readable);
    const Json &object = requireObject(parsed, "floating-window.json");
    const double x = numberAt(object, "x");
    const double y = numberAt(object, "y");
    if (overflowed.count("x") || overflowed.count("y"))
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
