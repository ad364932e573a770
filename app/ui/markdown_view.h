#pragma once

#include <QList>
#include <QStringList>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFormat>
#include <QUrl>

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

// A small raised link after an answer's last word, such as a citation.
struct EndMark final {
    QString text;
    QUrl link;
    QString toolTip;
};

// Answer text: Markdown rendered read-only and selectable, as tall as its content
// so that it sits in a scrolling column. Pictures become text by `pictures` and
// nothing is fetched; links are reported through anchorClicked and never opened.
class MarkdownView final : public QTextBrowser {
    Q_OBJECT
public:
    static constexpr qreal lineHeight = 1.8;

    MarkdownView(int pointSize, Pictures pictures, QWidget *parent = nullptr);

    // Renders the whole text again.
    void showMarkdown(const QString &markdown);
    // Text that grows at its end while an answer streams, its first `settled` characters
    // ending where nothing that follows can change them (settledEnd). The settled text
    // shown already stays as it is laid out; only the rest is read, so a growing text
    // costs its growth. Text that does not continue the settled text starts over.
    void showGrowingMarkdown(const QString &markdown, qsizetype settled);
    [[nodiscard]] const QString &markdown() const { return m_markdown; }
    // The text at `percent` of the size it was made with.
    void setTextPercent(int percent);
    [[nodiscard]] int textPercent() const { return m_textPercent; }

    // Links after the last word, in the palette's link colour; kept through every rendering.
    void setEndMarks(QList<EndMark> marks);
    // Marks every place where one of `terms` occurs (searchMarks), as a search's hits; none for no terms.
    void markTerms(const QStringList &terms);

    // Nothing is loaded: pictures are replaced, and no other resource belongs in an answer.
    QVariant loadResource(int type, const QUrl &name) override;

protected:
    // The surrounding column scrolls; this view never does.
    void wheelEvent(QWheelEvent *event) override;
    // Takes the size of the answer area it is shown in.
    void showEvent(QShowEvent *event) override;
    // Marks and links take the colours of a look switched live.
    void changeEvent(QEvent *event) override;

private:
    [[nodiscard]] AnswerDocument *blankDocument();
    void showDocument(AnswerDocument *text);
    void fitHeight();
    void addEndMarks(QTextDocument &text) const;
    void showMarkedTerms();

    QString m_markdown;
    qreal m_linePercent = 100; // the proportional line height of the font the text is read in
    // The growing text: how much of it is settled, where that ends in the document, and
    // the formats of its last block as read, before anything follows it.
    bool m_growing = false;
    qsizetype m_settled = 0;
    int m_settledEnd = 0;
    QTextBlockFormat m_settledLastFormat;
    QTextCharFormat m_settledLastCharFormat;
    int m_pointSize;
    Pictures m_pictures;
    int m_textPercent = 100;
    QList<EndMark> m_endMarks;
    QColor m_linkColour; // the end marks' colour as last rendered
    QStringList m_terms;
};
