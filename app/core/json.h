#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtCore/qtypeinfo.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// All data is carried as ordered JSON: it keeps key order, tells integers from
// floats and refuses malformed UTF-8.
using Json = nlohmann::ordered_json;

// A Json converts to any type, so asking whether QDebug prints one tries its conversion to
// every type QDebug prints, Windows' incomplete MSG among them, which does not compile there.
// It does not print: QtTest and QMetaType are told so instead of finding out.
template<> inline constexpr bool QTypeTraits::has_ostream_operator_v<QDebug, Json> = false;

// Deeper nesting than this is refused: copying or printing such a value recurses
// once per level and would overflow the stack.
inline constexpr int jsonDepthLimit = 256;

// Strict UTF-8 JSON text to a value. Malformed text, nesting deeper than
// jsonDepthLimit and integers outside the signed 64-bit range are format failures.
[[nodiscard]] Json parseJson(QByteArrayView bytes);
// The same, for documents passed on whole, such as a release manifest: an integer
// outside the signed 64-bit range becomes a value of its own that keeps its decimal
// text (largeIntegerText). No rule that asks for a number takes it, and dumpJson
// writes it back as it was written.
[[nodiscard]] Json parseJsonKeepingLargeIntegers(QByteArrayView bytes);
// Compact UTF-8 JSON text.
[[nodiscard]] QByteArray dumpJson(const Json &value);
// The decimal text of an integer kept by LargeIntegers::keep; none for any other value.
[[nodiscard]] std::optional<std::string> largeIntegerText(const Json &value);

[[nodiscard]] inline QString toQString(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}
[[nodiscard]] inline std::string toStd(const QString &text)
{
    return text.toStdString();
}

// Typed readers: a value of the wrong type is a type failure naming the key.
const Json &requireObject(const Json &value, const char *what);
const Json &requireArray(const Json &value, const char *what);
[[nodiscard]] QString requireText(const Json &object, const char *key);
// The same text as the UTF-8 it holds.
[[nodiscard]] const std::string &requireUtf8Text(const Json &object, const char *key);
// Missing or null gives none; any other non-text is a type failure.
[[nodiscard]] std::optional<QString> optionalText(const Json &object, const char *key);
// Missing or null gives none; any other non-integer is a type failure, an
// integer above the signed 64-bit range a format failure.
[[nodiscard]] std::optional<qint64> optionalInteger(const Json &object, const char *key);

[[nodiscard]] bool isText(const Json &object, const char *key);
[[nodiscard]] Json textOrNull(const std::optional<QString> &text);
// The value under `key`; null when it is missing or `object` is not an object.
[[nodiscard]] const Json &valueOrNull(const Json &object, const char *key);
