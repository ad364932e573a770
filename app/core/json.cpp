/*
 * Turns JSON text into values, writes them back, and reads typed members out of them. Both parse
 * entry points feed nlohmann's event parser through a builder that bounds nesting and integer
 * size, so a value that would break those limits is never finished. An integer beyond 64 signed
 * bits is either refused or stored as its digits in a binary value, which dumpJson later writes as
 * a plain number. The typed readers look a key up through one shared helper and throw a type
 * failure on a mismatch. Those that return references point into the value passed in.
 */
#include "app/core/json.h"

#include "app/core/failures.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

constexpr auto largestInteger = std::uint64_t(std::numeric_limits<qint64>::max());
// Text never parses to a binary value, so one of this subtype can only be a kept large integer.
constexpr std::uint8_t largeIntegerSubtype = 'I';

FormatFailure notJson()
{
    return FormatFailure(QStringLiteral("数据不是有效的 JSON"));
}

// nlohmann reads an integer that does not fit 64 bits as a float; its text tells it apart.
bool isIntegerText(const std::string &text)
{
    return text.find_first_of(".eE") == std::string::npos;
}

// Builds the value as nlohmann's own parser does, refusing on the way what would
// nest too deep or not fit a signed 64-bit integer. Nothing here recurses.
class BoundedBuilder final {
public:
    // With exceptions off, nlohmann reports malformed text by returning false, so every refusal
    // reaches parse() the same way and becomes one format failure.
    BoundedBuilder(Json &root, bool keepLargeIntegers)
        : m_dom(root, false)
        , m_keepLargeIntegers(keepLargeIntegers)
    {
    }

    bool null() { return m_dom.null(); }
    bool boolean(bool value) { return m_dom.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return m_dom.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value)
    {
        // 9223372036854775807 stays a number; 9223372036854775808 still fits an unsigned 64-bit
        // integer, so it arrives here and is treated as large.
        return value <= largestInteger ? m_dom.number_unsigned(value) : largeInteger(std::to_string(value));
    }
    bool number_float(Json::number_float_t value, const std::string &text)
    {
        // 18446744073709551616 and -9223372036854775809 arrive here with only digits and a sign,
        // and are treated as large; 1e3 and 2.0 stay floats.
        return isIntegerText(text) ? largeInteger(text) : m_dom.number_float(value, text);
    }
    bool string(std::string &value) { return m_dom.string(value); }
    bool binary(Json::binary_t &value) { return m_dom.binary(value); }
    // A repeated key reuses the slot of the first one, so {"a":1,"a":2} ends with a as 2.
    bool key(std::string &value) { return m_dom.key(value); }
    // The depth is counted before the test: 256 open levels pass, and the 257th returns false,
    // which ends the parse. Objects and arrays share the counter.
    bool start_object(std::size_t size) { return ++m_depth <= jsonDepthLimit && m_dom.start_object(size); }
    bool start_array(std::size_t size) { return ++m_depth <= jsonDepthLimit && m_dom.start_array(size); }
    bool end_object()
    {
        --m_depth;
        return m_dom.end_object();
    }
    bool end_array()
    {
        --m_depth;
        return m_dom.end_array();
    }
    bool parse_error(std::size_t position, const std::string &token, const nlohmann::detail::exception &error)
    {
        return m_dom.parse_error(position, token, error);
    }

private:
    // Returning false stops the parse, so without keeping, a large integer fails the whole
    // document rather than losing digits as a float.
    bool largeInteger(const std::string &text)
    {
        if (!m_keepLargeIntegers)
            return false;
        Json::binary_t kept(std::vector<std::uint8_t>(text.begin(), text.end()), largeIntegerSubtype);
        return m_dom.binary(kept);
    }

    nlohmann::detail::json_sax_dom_parser<Json> m_dom;
    bool m_keepLargeIntegers;
    int m_depth = 0;
};

// Recurses once per level, which the depth limit bounds for parsed values.
bool holdsLargeInteger(const Json &value)
{
    if (value.is_binary())
        return true;
    if (!value.is_structured())
        return false;
    return std::any_of(
        value.begin(), value.end(), [](const Json &inner) { return holdsLargeInteger(inner); });
}

// nlohmann's compact form, with kept large integers written as their digits.
void appendCompact(std::string &out, const Json &value)
{
    if (const std::optional<std::string> digits = largeIntegerText(value)) {
        out += *digits;
    } else if (value.is_object()) {
        out += '{';
        for (auto member = value.begin(); member != value.end(); ++member) {
            if (member != value.begin())
                out += ',';
            // Dumping the key as a JSON string of its own adds the quotes and escapes it needs.
            out += Json(member.key()).dump();
            out += ':';
            appendCompact(out, member.value());
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        for (auto element = value.begin(); element != value.end(); ++element) {
            if (element != value.begin())
                out += ',';
            appendCompact(out, *element);
        }
        out += ']';
    } else {
        out += value.dump();
    }
}

// The builder writes into the local value, so a half-built result is dropped when the parse fails.
// Empty input and text after the end of the value fail too.
Json parse(QByteArrayView bytes, bool keepLargeIntegers)
{
    Json value;
    BoundedBuilder builder(value, keepLargeIntegers);
    if (!Json::sax_parse(bytes.begin(), bytes.end(), &builder))
        throw notJson();
    return value;
}

QString typeMessage(const char *what, const char *expected)
{
    return QStringLiteral("数据类型不正确：%1 应为%2")
        .arg(QString::fromUtf8(what), QString::fromUtf8(expected));
}

// Null means the key is missing; a key holding JSON null gives a pointer to that null value, so
// callers test for both. The pointer is into the object and lasts only while the object is
// unchanged.
const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        throw TypeFailure(typeMessage("数据", "对象"));
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

} // namespace

Json parseJson(QByteArrayView bytes)
{
    return parse(bytes, false);
}

Json parseJsonKeepingLargeIntegers(QByteArrayView bytes)
{
    return parse(bytes, true);
}

// The hand-written path is taken only when needed, since nlohmann would write a kept integer as an
// object of bytes. With it, {"n":18446744073709551616} comes back unchanged.
QByteArray dumpJson(const Json &value)
{
    std::string text;
    if (holdsLargeInteger(value))
        appendCompact(text, value);
    else
        text = value.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::optional<std::string> largeIntegerText(const Json &value)
{
    if (!value.is_binary() || value.get_binary().subtype() != largeIntegerSubtype)
        return std::nullopt;
    const Json::binary_t &digits = value.get_binary();
    return std::string(digits.begin(), digits.end());
}

const Json &requireObject(const Json &value, const char *what)
{
    if (!value.is_object())
        throw TypeFailure(typeMessage(what, "对象"));
    return value;
}

const Json &requireArray(const Json &value, const char *what)
{
    if (!value.is_array())
        throw TypeFailure(typeMessage(what, "列表"));
    return value;
}

// The reference is into the object, so it must not outlive it. A missing key and a null both count
// as a wrong type here.
const std::string &requireUtf8Text(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_string())
        throw TypeFailure(typeMessage(key, "文本"));
    return value->get_ref<const std::string &>();
}

QString requireText(const Json &object, const char *key)
{
    return toQString(requireUtf8Text(object, key));
}

std::optional<QString> optionalText(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        throw TypeFailure(typeMessage(key, "文本"));
    return toQString(value->get_ref<const std::string &>());
}

std::optional<qint64> optionalInteger(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    // Signed and unsigned integers pass; 3.0 is a float and a kept large integer is binary, so
    // both are type failures.
    if (!value->is_number_integer())
        throw TypeFailure(typeMessage(key, "整数"));
    // Parsing never yields such a number, but a value built in code can. Without this test
    // 9223372036854775808 would be returned as a negative number.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > largestInteger)
        throw notJson();
    return value->get<qint64>();
}

bool isText(const Json &object, const char *key)
{
    // Checking for an object first keeps this a plain question: member() would throw.
    const Json *value = object.is_object() ? member(object, key) : nullptr;
    return value && value->is_string();
}

Json textOrNull(const std::optional<QString> &text)
{
    return text ? Json(toStd(*text)) : Json(nullptr);
}

const Json &valueOrNull(const Json &object, const char *key)
{
    // Static, so the reference returned for a missing key stays valid after the call.
    static const Json null;
    const auto found = object.find(key);
    return found == object.end() ? null : *found;
}
