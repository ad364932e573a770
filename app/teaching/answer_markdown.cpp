/*
 * Turns one study turn, or a list of them, into a single Markdown string. answerMarkdown writes
 * the title and the quoted question, then lessonMarkdown or quickMarkdown adds the body for the
 * kind of answer the turn holds. The functions that build whole blocks end them with an empty
 * line, so callers join blocks by plain concatenation. The heading level is passed down and grows
 * by one with each nesting. No state is kept between calls.
 */
#include "app/teaching/answer_markdown.h"

#include "app/ui/markdown_view.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Plain text as one paragraph that keeps its line breaks; blank lines still separate paragraphs.
QString paragraph(const QString &plain)
{
    // Empty pieces are kept by the split: "a", a blank line and "b" give three entries, and the
    // middle one ends up as a line of spaces only, which Markdown still takes as blank.
    QStringList lines = plain.trimmed().split(u'\n');
    for (QString &line : lines)
        line = markdownEscaped(line.trimmed());
    // Two spaces before a newline are Markdown's hard line break; a bare newline would be shown as
    // a space.
    return lines.join(QStringLiteral("  \n"));
}

// A block quote; `keepBreaks` keeps the learner's own line breaks, else lines join
// as the textbook's wrapped lines should.
QString quoted(const QString &plain, bool keepBreaks)
{
    QStringList lines = plain.trimmed().split(u'\n');
    for (QString &line : lines) {
        line = line.trimmed();
        // A blank line inside the quote still needs its ">", or the quote would end there and the
        // rest would start a second one.
        line = line.isEmpty() ? QStringLiteral(">") : QStringLiteral("> ") + markdownEscaped(line);
    }
    return lines.join(keepBreaks ? QStringLiteral("  \n") : QStringLiteral("\n"));
}

QString heading(int level, const QString &text)
{
    // Markdown has six heading levels; a seventh "#" would turn the heading into ordinary text.
    return QString(qBound(1, level, 6), u'#') + u' ' + text + QStringLiteral("\n\n");
}

// Reads a field leniently: anything but a string gives an empty QString, so callers test for
// emptiness only.
QString text(const Json &object, const char *key)
{
    const Json &value = valueOrNull(object, key);
    return value.is_string() ? toQString(value.get_ref<const std::string &>()) : QString();
}

// "依据：e1、e2", so a reader can find the excerpts below.
QString citation(const Json &holder)
{
    QStringList ids;
    // A null value runs the loop zero times, and entries that are not strings are passed over.
    for (const Json &id : valueOrNull(holder, "evidence_ids"))
        if (id.is_string())
            ids.append(markdownEscaped(toQString(id.get_ref<const std::string &>())));
    // Empty when nothing is cited, so that callers can leave out the whole line instead of
    // printing a bare label.
    return ids.isEmpty() ? QString() : QStringLiteral("*依据：") + ids.join(QStringLiteral("、")) + u'*';
}

bool isTeachingAid(const QString &kind)
{
    return kind == QLatin1String("analogy") || kind == QLatin1String("mnemonic");
}

// The heading is plain text and gets escaped; the body is Markdown already and goes in as it is.
// An empty body or citation adds no block.
QString sectionMarkdown(const Json &section, int level)
{
    QString title = markdownEscaped(text(section, "heading"));
    if (isTeachingAid(text(section, "kind")))
        title += QStringLiteral("（教学助记 · 非原文）");
    QString markdown = heading(level, title);
    const QString body = text(section, "body").trimmed();
    if (!body.isEmpty())
        markdown += body + QStringLiteral("\n\n");
    if (const QString cited = citation(section); !cited.isEmpty())
        markdown += cited + QStringLiteral("\n\n");
    return markdown;
}

QString quizMarkdown(const Json &quiz, int level)
{
    QString markdown = heading(level, QStringLiteral("小测验"));
    markdown += QStringLiteral("**问题**：") + paragraph(text(quiz, "question")) + QStringLiteral("\n\n");
    // Lessons may carry choices; each becomes a list item.
    QStringList options;
    // Without choices the loop adds nothing, and the question is followed directly by the answer.
    for (const Json &option : valueOrNull(quiz, "options"))
        if (option.is_string())
            options.append(
                QStringLiteral("- ") + markdownEscaped(toQString(option.get_ref<const std::string &>())));
    if (!options.isEmpty())
        markdown += options.join(u'\n') + QStringLiteral("\n\n");
    markdown += QStringLiteral("**参考答案**：") + paragraph(text(quiz, "answer")) + QStringLiteral("\n\n");
    if (const QString cited = citation(quiz); !cited.isEmpty())
        markdown += cited + QStringLiteral("\n\n");
    return markdown;
}

// The book and page when the document is a textbook fragment, else the document's name.
QString source(const Evidence &evidence)
{
    const QString document = QStringLiteral("来源文档：") + markdownEscaped(evidence.document);
    if (!evidence.bookId())
        return document;
    // A fragment may know its book but not the page; the document's name then stands after the
    // book title instead.
    const std::optional<qint64> page = evidence.originalPage();
    return QStringLiteral("《") + markdownEscaped(evidence.bookTitle()) + QStringLiteral("》 · ")
        + (page ? QStringLiteral("原书第%1页").arg(*page) : document);
}

QString evidenceMarkdown(const std::vector<Evidence> &evidence, int level)
{
    QString markdown = heading(level, QStringLiteral("教材依据"));
    for (const Evidence &item : evidence) {
        // Each excerpt sits one level below the "教材依据" heading and starts with the same id that
        // the citations name.
        markdown += heading(level + 1, markdownEscaped(item.id) + QStringLiteral(" · ") + source(item));
        markdown += quoted(item.text.toString(), false) + QStringLiteral("\n\n");
    }
    return markdown;
}

QString lessonMarkdown(const Lesson &lesson, int level)
{
    QString markdown;
    for (const Json &section : lesson.sections())
        markdown += sectionMarkdown(section, level + 1);
    if (const std::optional<Json> quiz = lesson.quiz())
        markdown += quizMarkdown(*quiz, level + 1);
    if (!lesson.evidence().empty())
        markdown += evidenceMarkdown(lesson.evidence(), level + 1);
    return markdown;
}

// The answer's own headings go below the turn's title: its top level becomes `level` + 1.
// Lines inside fenced code are left alone.
QString nestedHeadings(const QString &markdown, int level)
{
    // Up to six "#" count only when a space or the line's end follows, so "#tag" is not taken for
    // a heading.
    static const QRegularExpression headingLine(QStringLiteral("^(#{1,6})(?=\\s|$)"));
    QStringList lines = markdown.split(u'\n');
    // Walks the lines afresh on each call, with its own fence flag, because the headings are
    // visited twice: once to find the top level, once to move them.
    const auto eachHeading = [&lines](const auto &visit) {
        bool fenced = false;
        for (QString &line : lines) {
            if (line.trimmed().startsWith(QLatin1String("```"))
                || line.trimmed().startsWith(QLatin1String("~~~")))
                fenced = !fenced;
            else if (const QRegularExpressionMatch match = headingLine.match(line);
                     !fenced && match.hasMatch())
                visit(line, int(match.capturedLength(1)));
        }
    };
    // 7 is one past the deepest level and stands for "no heading found".
    int top = 7;
    eachHeading([&top](QString &, int hashes) { top = qMin(top, hashes); });
    // With level 2 and a top level of 1 the shift is 2: "# A" becomes "### A" and "## B" becomes
    // "#### B". With a top level of 4 the shift is -1 and the text stays as it is.
    const int shift = level + 1 - top;
    if (top == 7 || shift <= 0)
        return markdown;
    // No heading may pass six: at a shift of 2 a heading of five "#" gains one, and a heading of
    // six gains none.
    eachHeading(
        [shift](QString &line, int hashes) { line.insert(0, QString(qMin(shift, 6 - hashes), u'#')); });
    return lines.join(u'\n');
}

QString quickMarkdown(const QuickAnswer &quick, int level)
{
    return nestedHeadings(picturesAsText(quick.text.trimmed(), Pictures::description), level)
        + QStringLiteral("\n\n") + QStringLiteral("*快问 · AI直接讲解，未逐条核对教材。*\n\n");
}

} // namespace

QString answerTitle(const StudyTurn &turn)
{
    if (const Lesson *lesson = turn.asLesson())
        return lesson->title().trimmed();
    if (const QuickAnswer *quick = turn.asQuick(); quick && !quick->title.trimmed().isEmpty())
        return quick->title.trimmed();
    // Folds line breaks and runs of spaces into single spaces, since a heading must fit on one
    // line.
    return turn.question.simplified();
}

QString answerMarkdown(const StudyTurn &turn, int level)
{
    // Capped at 4 because a lesson goes two levels deeper: title 4, sections 5, excerpts 6.
    level = qBound(1, level, 4);
    QString markdown = heading(level, markdownEscaped(answerTitle(turn)));
    markdown += quoted(QStringLiteral("你问：") + turn.question, true) + QStringLiteral("\n\n");
    if (const Lesson *lesson = turn.asLesson())
        markdown += lessonMarkdown(*lesson, level);
    else if (const QuickAnswer *quick = turn.asQuick())
        markdown += quickMarkdown(*quick, level);
    // Every block ends with a blank line; the text ends with one newline.
    markdown.chop(1);
    return markdown;
}

QString historyTitle()
{
    return QStringLiteral("揉按学堂学习记录");
}

QString historyMarkdown(const std::vector<StudyTurn> &turns)
{
    QString markdown = heading(1, historyTitle());
    markdown += QStringLiteral("共 %1 次问答。\n").arg(turns.size());
    // The text so far ends with one newline, so the leading "\n" makes the blank line before the
    // rule. Without it "---" would turn the line above into a heading.
    for (const StudyTurn &turn : turns)
        markdown += QStringLiteral("\n---\n\n") + answerMarkdown(turn, 2);
    return markdown;
}
