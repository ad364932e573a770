#pragma once

#include <QByteArrayView>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

// A file's bytes read whole, followed by zeroed room that the history parser may
// read past the end (it reads in blocks of 64 bytes). Turns read from a history
// share it to keep their text.
class FileBytes final {
public:
    static constexpr std::size_t padding = 64;

    explicit FileBytes(std::size_t size)
        : m_data(new char[size + padding])
        , m_size(size)
    {
        std::memset(m_data.get() + size, 0, padding);
    }

    [[nodiscard]] char *data() { return m_data.get(); }
    [[nodiscard]] const char *data() const { return m_data.get(); }
    [[nodiscard]] std::size_t size() const { return m_size; }
    [[nodiscard]] std::string_view text() const { return { m_data.get(), m_size }; }
    [[nodiscard]] QByteArrayView bytes() const { return { m_data.get(), qsizetype(m_size) }; }

private:
    std::unique_ptr<char[]> m_data;
    std::size_t m_size;
};
