#pragma once

#include <QString>
#include <QWidget>

class MarkdownView;
class QSpacerItem;
class QVBoxLayout;

// Markdown that grows at its end while an answer streams. The text up to a
// paragraph break that nothing later can change is laid down once, in pieces of
// its own; only the open end is rendered again. An update then costs the size of
// the open end, not of the whole answer, so a long answer streams in linear time.
// Selection does not span pieces; the finished answer is shown as one text. The
// text is a quick answer's: pictures show their description.
class LiveMarkdownView final : public QWidget {
    Q_OBJECT
public:
    // Settled text is laid down in pieces of at least this many characters.
    static constexpr qsizetype pieceLength = 1000;

    explicit LiveMarkdownView(int pointSize, QWidget *parent = nullptr);

    // The whole text so far. Text that does not continue the previous one starts over.
    void showMarkdown(const QString &markdown);
    [[nodiscard]] const QString &markdown() const { return m_markdown; }
    // How many pieces are laid down, the open end included.
    [[nodiscard]] int pieceCount() const;

private:
    void startOver();

    int m_pointSize;
    QVBoxLayout *m_pieces; // the settled pieces, the space above the open end, the open end
    QSpacerItem *m_openGap;
    MarkdownView *m_open;
    MarkdownView *m_lastPiece = nullptr;
    QString m_markdown;
    qsizetype m_settled = 0; // the length of the text laid down for good
};

// Where the text from `from` (a line start after which nothing is open) may be cut
// so that the part before never changes, whatever follows: after a blank line
// whose next line is complete and starts a new block at the margin (not a list
// item, not indented), outside code fences, and nowhere in a text whose reference
// definitions or raw HTML blocks could reach across. The last such place at least
// `minimum` characters after `from`, or `from` when there is none.
[[nodiscard]] qsizetype settledEnd(const QString &markdown, qsizetype from, qsizetype minimum);
