#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

class MarkdownView;

// When streaming text is drawn again: at most once a frame, and only once enough
// new text has come or the oldest text not yet drawn has waited long enough. Each
// drawing costs about as much however little came, so drawing on every frame would
// make a slow stream cost many times a fast one.
struct LivePace {
    static constexpr int frameMilliseconds = 16;
    static constexpr qsizetype enoughCharacters = 400;
    static constexpr qint64 longestWaitMilliseconds = 125;

    [[nodiscard]] static constexpr bool due(qsizetype grown, qint64 waitedMilliseconds)
    {
        return grown >= enoughCharacters || waitedMilliseconds >= longestWaitMilliseconds;
    }
};

// Markdown that grows at its end while an answer streams, shown as one selectable
// text. The text up to a block break that nothing later can change is laid down
// once; only the open end is read again, so a long answer streams in linear time.
// The text is a quick answer's: pictures show their description.
class LiveMarkdownView final : public QWidget {
    Q_OBJECT
public:
    explicit LiveMarkdownView(int pointSize, QWidget *parent = nullptr);

    // The whole text so far, drawn when the pace says so; the first text at once.
    // Text that does not continue the previous one starts over.
    void streamMarkdown(const QString &markdown);
    // The whole text so far, drawn now.
    void showMarkdown(const QString &markdown);
    // The text drawn.
    [[nodiscard]] const QString &markdown() const;
    [[nodiscard]] MarkdownView *view() const { return m_view; }

private:
    void drawIfDue();

    MarkdownView *m_view;
    QString m_pending;
    qsizetype m_settled = 0; // the length of the text laid down for good
    QTimer m_frame;
    QElapsedTimer m_waiting; // since the oldest text not drawn came
};

// Where the text from `from` (a line start after which nothing is open) may be cut
// so that the part before never changes, whatever follows: after a blank line
// whose next line is complete and starts a new block at the margin (not a list
// item, not indented), outside code fences. The last such place, or `from` when
// there is none; 0 when the text from `from` holds reference definitions or raw
// HTML blocks, which could reach back to text before.
[[nodiscard]] qsizetype settledEnd(const QString &markdown, qsizetype from);
