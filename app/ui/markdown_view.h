#pragma once

#include <QTextBrowser>
#include <QTextDocument>

// How an answer's pictures show; none is ever loaded. A lesson cites textbook pages,
// so its pictures point to the original page; a quick answer's show their description.
enum class Pictures { pageNote, description };

// Plain text as Markdown that reads as the same text: the characters Markdown would read as
// markup are escaped.
[[nodiscard]] QString markdownEscaped(const QString &plain);

// The pictures of `markdown` outside code as text, by `pictures`.
[[nodiscard]] QString picturesAsText(const QString &markdown, Pictures pictures);

// Lines of `document` spaced at `lineHeight` times its font size, list items kept
// together and no margin around the whole text.
void spaceForReading(QTextDocument &document, qreal lineHeight);

// An answer's Markdown away from the screen, for paper and the clipboard: read as
// the views show it, pictures left as pictures replaced by the note, and nothing loaded.
class AnswerDocument final : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

    void setAnswerMarkdown(const QString &markdown);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

// Answer text: Markdown rendered read-only and selectable, as tall as its content
// so that it sits in a scrolling column. Pictures become text by `pictures` and
// nothing is fetched; links are reported through anchorClicked and never opened.
class MarkdownView final : public QTextBrowser {
    Q_OBJECT
public:
    static constexpr qreal lineHeight = 1.8;

    MarkdownView(int pointSize, Pictures pictures, QWidget *parent = nullptr);

    // Renders the whole text again; cheap enough to call once per frame while an answer streams.
    void showMarkdown(const QString &markdown);
    [[nodiscard]] const QString &markdown() const { return m_markdown; }
    // The text at `percent` of the size it was made with.
    void setTextPercent(int percent);
    [[nodiscard]] int textPercent() const { return m_textPercent; }
    // The margins Qt's reader gave the first and last block, which this view drops:
    // texts shown one under another are as far apart as the larger of the two.
    struct OuterMargins {
        qreal top = 0;
        qreal bottom = 0;
    };
    [[nodiscard]] OuterMargins outerMargins() const { return m_outerMargins; }

    // Nothing is loaded: pictures are replaced, and no other resource belongs in an answer.
    QVariant loadResource(int type, const QUrl &name) override;

protected:
    // The surrounding column scrolls; this view never does.
    void wheelEvent(QWheelEvent *event) override;
    // Takes the size of the answer area it is shown in.
    void showEvent(QShowEvent *event) override;

private:
    void fitHeight();

    QString m_markdown;
    OuterMargins m_outerMargins;
    int m_pointSize;
    Pictures m_pictures;
    int m_textPercent = 100;
};
