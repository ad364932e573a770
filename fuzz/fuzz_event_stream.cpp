// The event-stream reader on any bytes: only our failures come out, and the
// events and the ending are the same whatever the chunks the bytes arrive in.

#include "app/net/event_stream.h"
#include "fuzz/fuzz_check.h"

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace {

// Gives the size of each next chunk.
using Chunking = std::function<qsizetype()>;

// Everything the reader gave, as text: each event, the lines counted, then how it ended.
QString transcript(QByteArrayView stream, qsizetype sizeCap, const Chunking &chunk)
{
    EventStreamReader reader(sizeCap);
    QString text;
    const QString ending = fuzzCheck::outcomeOf([&] {
        qsizetype position = 0;
        while (position < stream.size()) {
            const qsizetype size = qMin(chunk(), stream.size() - position);
            reader.feed(stream.sliced(position, size));
            position += size;
            while (std::optional<StreamEvent> event = reader.next())
                text += event->name + u' ' + QString::fromUtf8(dumpJson(event->data)) + u'\n';
        }
        reader.finish();
    });
    return text + QString::number(reader.lineCount()) + u'\n' + ending;
}

} // namespace

// Input: one byte choosing the size cap, one seeding the chunk sizes, then the stream.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const qsizetype sizeCap = data[0] == 0 ? EventStreamReader::defaultSizeCap : qsizetype(data[0]) * 8;
    std::uint32_t state = data[1] | 0x100u;
    const QByteArrayView stream(data + 2, qsizetype(size - 2));

    const QString whole = transcript(stream, sizeCap, [&] { return stream.size(); });
    const QString bytewise = transcript(stream, sizeCap, [] { return qsizetype(1); });
    fuzzCheck::requireEqual("one byte at a time differs from one chunk", whole, bytewise);
    // Small uneven chunks cut lines, CR LF pairs and UTF-8 sequences everywhere.
    const QString uneven = transcript(stream, sizeCap, [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return qsizetype(1 + state % 7);
    });
    fuzzCheck::requireEqual("uneven chunks differ from one chunk", whole, uneven);
    return 0;
}
