#pragma once

#include "app/core/json.h"

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <array>
#include <optional>

// One dispatched event of a server-sent event stream; its data is always a JSON object.
struct StreamEvent final {
    QString name;
    Json data;
};

// Turns the bytes of a server-sent event stream into events. Pure: no I/O, no
// timers. Feed chunks as they arrive, then pull events with `next` until it
// gives none. Failures surface in stream order, after every event before them:
// malformed UTF-8, data that is not a JSON object (format failures) and more
// than `sizeCap` UTF-16 units of line text in total (TeachingFailure
// "快问返回内容过长").
class EventStreamReader final {
public:
    static constexpr qsizetype defaultSizeCap = 131072;

    explicit EventStreamReader(qsizetype sizeCap = defaultSizeCap);

    void feed(QByteArrayView bytes);
    // The next complete event, or none when the text fed so far holds no more.
    [[nodiscard]] std::optional<StreamEvent> next();
    // The input has ended; a UTF-8 sequence cut off at the end is malformed.
    void finish();

    // Complete lines handled so far: progress of the stream, whatever the lines held.
    [[nodiscard]] qint64 lineCount() const { return m_lineCount; }

private:
    void _decode(QByteArrayView bytes);
    void _append(QByteArrayView valid);
    void _keepPartial(QByteArrayView cut);
    std::optional<StreamEvent> _handleLine(QStringView line);
    void _checkSize(qsizetype pending) const;

    qsizetype m_sizeCap;
    QStringDecoder m_decoder;
    QString m_text; // decoded, not yet handled
    qsizetype m_position = 0; // start of the unhandled text in m_text
    qsizetype m_scanned = 0; // m_text up to here holds no line end after m_position
    std::array<char, 3> m_partial {}; // the first bytes of a UTF-8 sequence cut by a chunk boundary
    qsizetype m_partialSize = 0;
    bool m_atStart = true; // no text decoded yet
    bool m_malformed = false; // bad UTF-8 follows the decoded text
    bool m_afterCarriageReturn = false; // a line feed right now belongs to the last line end
    qsizetype m_total = 0;
    qint64 m_lineCount = 0;
    QString m_name;
    QString m_data;
};
