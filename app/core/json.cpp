#include "app/core/json.h"

#include "app/core/failures.h"

namespace {

QString typeMessage(const char *what, const char *expected)
{
    return QStringLiteral("数据类型不正确：%1 应为%2").arg(QString::fromUtf8(what), QString::fromUtf8(expected));
}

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
    try {
        return Json::parse(bytes.begin(), bytes.end());
    } catch (const Json::exception &) {
        throw FormatFailure(QStringLiteral("数据不是有效的 JSON"));
    }
}

QByteArray dumpJson(const Json &value)
{
    const std::string text = value.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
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

QString requireText(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_string())
        throw TypeFailure(typeMessage(key, "文本"));
    return toQString(value->get_ref<const std::string &>());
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
    if (!value->is_number_integer())
        throw TypeFailure(typeMessage(key, "整数"));
    return value->get<qint64>();
}

bool isText(const Json &object, const char *key)
{
    const Json *value = object.is_object() ? member(object, key) : nullptr;
    return value && value->is_string();
}

Json textOrNull(const std::optional<QString> &text)
{
    return text ? Json(toStd(*text)) : Json(nullptr);
}
