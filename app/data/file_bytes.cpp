#include "app/data/file_bytes.h"

#include "app/platform/file_mapping.h"

#include <QFile>

#include <cstring>

namespace {

// Pages are 4096 bytes or a multiple of it; the bytes of the last one past the end
// of a mapped file read as zeros.
constexpr std::size_t smallestPage = 4096;

bool roomAfterEnd(std::size_t size)
{
    const std::size_t used = size % smallestPage;
    return used != 0 && smallestPage - used >= FileBytes::padding;
}

} // namespace

FileBytes::~FileBytes() = default;

// Mapping spares copying the file and keeps its pages shared with the system's
// cache, which can drop them again, rather than in the process's own memory.
std::shared_ptr<const FileBytes> FileBytes::of(const QString &path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly) || file->size() < 0)
        return nullptr;
    std::shared_ptr<FileBytes> bytes(new FileBytes());
    bytes->m_size = std::size_t(file->size());
    if (mappedFilesMayBeReplaced() && roomAfterEnd(bytes->m_size)) {
        if (const uchar *start = file->map(0, file->size())) {
            bytes->m_data = reinterpret_cast<const char *>(start);
            bytes->m_mapped = std::move(file);
            return bytes;
        }
    }
    bytes->m_buffer.reset(new char[bytes->m_size + padding]);
    std::memset(bytes->m_buffer.get() + bytes->m_size, 0, padding);
    if (file->read(bytes->m_buffer.get(), qint64(bytes->m_size)) != qint64(bytes->m_size))
        return nullptr;
    bytes->m_data = bytes->m_buffer.get();
    return bytes;
}
