#pragma once

#include <QString>

#include <memory>
#include <string>
#include <string_view>

// Text kept as the UTF-8 it was read as and converted when it is shown: most of
// what a long history holds is never shown, and read texts stay in the bytes of
// the file they came from instead of a copy of their own.
class Utf8Text final {
public:
    Utf8Text() = default;
    Utf8Text(const QString &text) // NOLINT: records are built from a QString too
        : Utf8Text(text.toStdString())
    {
    }
    explicit Utf8Text(std::string text)
    {
        auto owned = std::make_shared<const std::string>(std::move(text));
        m_bytes = *owned;
        m_owner = std::move(owned);
    }
    // `bytes`, valid UTF-8, lie inside what `owner` keeps alive.
    Utf8Text(std::shared_ptr<const void> owner, std::string_view bytes)
        : m_owner(std::move(owner))
        , m_bytes(bytes)
    {
    }

    [[nodiscard]] std::string_view bytes() const { return m_bytes; }
    [[nodiscard]] QString toString() const
    {
        return QString::fromUtf8(m_bytes.data(), qsizetype(m_bytes.size()));
    }
    [[nodiscard]] bool isEmpty() const { return m_bytes.empty(); }
    friend bool operator==(const Utf8Text &a, const Utf8Text &b) { return a.m_bytes == b.m_bytes; }

private:
    std::shared_ptr<const void> m_owner;
    std::string_view m_bytes;
};
