#pragma once

#include <QByteArrayView>

#include <cstddef>
#include <memory>
#include <string_view>

class QFile;
class QString;

// A file's bytes, followed by at least `padding` zero bytes that the history parser
// may read past the end (it reads in blocks of 64 bytes). Turns read from a history
// share it to keep their text.
class FileBytes final {
public:
    static constexpr std::size_t padding = 64;

    // The whole file at `path`: mapped where the platform allows it and the last
    // page has room for the padding, else read into memory of its own. None when
    // it cannot be read.
    [[nodiscard]] static std::shared_ptr<const FileBytes> of(const QString &path);
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;
    ~FileBytes();

    [[nodiscard]] const char *data() const { return m_data; }
    [[nodiscard]] std::size_t size() const { return m_size; }
    [[nodiscard]] std::string_view text() const { return { m_data, m_size }; }
    [[nodiscard]] QByteArrayView bytes() const { return { m_data, qsizetype(m_size) }; }

private:
    FileBytes() = default;

    std::unique_ptr<char[]> m_buffer; // when read
    std::unique_ptr<QFile> m_mapped; // when mapped: the mapping lasts as long as the file object
    const char *m_data = nullptr;
    std::size_t m_size = 0;
};
