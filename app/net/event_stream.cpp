#include "app/net/event_stream.h"

#include "app/core/failures.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

enum class Tail { complete, cut, malformed };

struct Utf8Prefix {
    qsizetype length; // bytes of whole, valid sequences
    Tail tail; // what follows them
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
Utf8Prefix validUtf8Prefix(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const auto lead = uchar(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        uchar low = 0x80;
        uchar high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return { i, Tail::malformed };
        }
        for (int k = 1; k < length; ++k) {
            if (i + k >= size)
                return { i, Tail::cut };
            const auto next = uchar(bytes[i + k]);
            const bool inRange = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
            if (!inRange)
                return { i, Tail::malformed };
        }
        i += length;
    }
    return { size, Tail::complete };
}

FormatFailure malformedText()
{
    return FormatFailure(QStringLiteral("返回内容不是有效的 UTF-8 文本"));
}

} // namespace

EventStreamReader::EventStreamReader(qsizetype sizeCap)
    : m_sizeCap(sizeCap)
    // Only whole, valid sequences reach the decoder, so it keeps no state between them.
    , m_decoder(
          QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom)
{
}

void EventStreamReader::feed(QByteArrayView bytes)
{
    // Handled text goes once it outweighs the rest, so each character moves a bounded number of times.
    if (m_position > m_text.size() / 2) {
        m_text.remove(0, m_position);
        m_scanned = std::max<qsizetype>(0, m_scanned - m_position);
        m_position = 0;
    }
    _decode(bytes);
}

void EventStreamReader::_decode(QByteArrayView bytes)
{
    if (m_malformed)
        return;
    if (m_partialSize > 0) {
        // The sequence a chunk boundary cut is completed on its own, without copying the chunk.
        std::array<char, 6> joined {};
        const qsizetype taken = std::min<qsizetype>(bytes.size(), 3);
        std::copy_n(m_partial.begin(), m_partialSize, joined.begin());
        std::copy_n(bytes.begin(), taken, joined.begin() + m_partialSize);
        const QByteArrayView head(joined.data(), m_partialSize + taken);
        const Utf8Prefix prefix = validUtf8Prefix(head);
        if (prefix.length == 0) {
            // Still cut (the chunk was shorter than the rest of the sequence), or malformed.
            m_malformed = prefix.tail == Tail::malformed;
            m_partialSize = 0;
            if (!m_malformed)
                _keepPartial(head);
            return;
        }
        _append(head.first(prefix.length));
        bytes = bytes.sliced(prefix.length - m_partialSize);
        m_partialSize = 0;
    }
    const Utf8Prefix prefix = validUtf8Prefix(bytes);
    _append(bytes.first(prefix.length));
    if (prefix.tail == Tail::cut)
        _keepPartial(bytes.sliced(prefix.length));
    m_malformed = prefix.tail == Tail::malformed;
}

void EventStreamReader::_keepPartial(QByteArrayView cut)
{
    std::copy_n(cut.begin(), cut.size(), m_partial.begin());
    m_partialSize = cut.size();
}

void EventStreamReader::_append(QByteArrayView valid)
{
    if (valid.isEmpty())
        return;
    if (valid.size() == 1) {
        m_text.append(QChar(uchar(valid.front()))); // a whole sequence of one byte is ASCII
    } else {
        // Decoded in place, without a string of its own per chunk.
        const qsizetype size = m_text.size();
        m_text.resize(size + valid.size());
        const QChar *end = m_decoder.appendToBuffer(m_text.data() + size, valid);
        m_text.resize(end - m_text.constData());
    }
    // A byte order mark may open the stream; anywhere else it is text.
    if (std::exchange(m_atStart, false) && m_text.startsWith(QChar(0xFEFF)))
        m_text.remove(0, 1);
}

std::optional<StreamEvent> EventStreamReader::next()
{
    for (;;) {
        if (m_afterCarriageReturn && m_position < m_text.size()) {
            // CR LF is one line end, also when a chunk boundary falls between them.
            if (m_text[m_position] == u'\n')
                ++m_position;
            m_afterCarriageReturn = false;
        }
        // An unfinished line is scanned once, not again from its start with every chunk.
        qsizetype end = std::max(m_position, m_scanned);
        while (end < m_text.size() && m_text[end] != u'\n' && m_text[end] != u'\r')
            ++end;
        m_scanned = end;
        if (end == m_text.size()) {
            // An unfinished line that is already too long can only fail; do not buffer more of it.
            _checkSize(end - m_position);
            if (m_malformed)
                throw malformedText();
            return std::nullopt;
        }
        const QStringView line = QStringView(m_text).sliced(m_position, end - m_position);
        m_afterCarriageReturn = m_text[end] == u'\r';
        m_position = end + 1;
        _checkSize(line.size());
        m_total += line.size();
        ++m_lineCount;
        if (auto event = _handleLine(line))
            return event;
    }
}

void EventStreamReader::finish()
{
    if (m_partialSize > 0)
        throw malformedText();
}

void EventStreamReader::_checkSize(qsizetype pending) const
{
    if (m_total + pending > m_sizeCap)
        throw TeachingFailure(QStringLiteral("快问返回内容过长"));
}

std::optional<StreamEvent> EventStreamReader::_handleLine(QStringView line)
{
    if (line.isEmpty()) {
        if (m_data.isEmpty())
            return std::nullopt;
        Json data = parseJson(m_data.toUtf8());
        if (!data.is_object())
            throw FormatFailure(QStringLiteral("事件数据不是 JSON 对象"));
        m_data.clear();
        return StreamEvent { std::exchange(m_name, QString()), std::move(data) };
    }
    if (line.startsWith(u"event:")) {
        m_name = line.sliced(6).trimmed().toString();
    } else if (line.startsWith(u"data:")) {
        QStringView rest = line.sliced(5);
        while (!rest.isEmpty() && rest.front().isSpace())
            rest = rest.sliced(1);
        m_data += rest;
    }
    return std::nullopt;
}
