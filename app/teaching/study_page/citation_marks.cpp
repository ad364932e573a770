/*
 * Turns evidence ids into links and back, and formats evidence for display. citationMarks builds
 * each mark's target with citationLink, and citedId recovers the id from such a link by checking
 * its scheme, so both must use the same one: E1 becomes evidence:E1 and comes back as E1.
 */
#include "app/teaching/study_page/citation_marks.h"

namespace {

const QString scheme = QStringLiteral("evidence");
constexpr qsizetype firstLineLength = 30;

QString firstLine(const QString &text)
{
    const QString trimmed = text.trimmed();
    const qsizetype lineEnd = trimmed.indexOf(QLatin1Char('\n'));
    QString line = (lineEnd < 0 ? trimmed : trimmed.left(lineEnd)).trimmed();
    // The "…" stands for later lines as well as for a cut. A 12-character line followed by another
    // keeps its 12 and gains the mark; a single line of 42 is cut to 30, or to 29 where the cut
    // would split a surrogate pair.
    const bool goesOn = lineEnd >= 0 || line.size() > firstLineLength;
    if (line.size() > firstLineLength) {
        qsizetype cut = firstLineLength;
        if (line.at(cut - 1).isHighSurrogate())
            --cut; // never half a character
        line.truncate(cut);
    }
    return goesOn ? line + QStringLiteral("…") : line;
}

} // namespace

QUrl citationLink(const QString &id)
{
    QUrl link;
    link.setScheme(scheme);
    link.setPath(id);
    return link;
}

std::optional<QString> citedId(const QUrl &link)
{
    if (link.scheme() != scheme)
        return std::nullopt;
    return link.path();
}

QList<EndMark> citationMarks(const Json &ids)
{
    QList<EndMark> marks;
    for (const Json &id : ids) {
        const QString text = toQString(id.get<std::string>());
        marks.append({ text, citationLink(text), QStringLiteral("查看依据 ") + text });
    }
    return marks;
}

QString evidenceLine(const Evidence &evidence)
{
    QString where;
    if (evidence.bookId()) {
        where = QStringLiteral("《%1》").arg(evidence.bookTitle());
        if (const std::optional<qint64> page = evidence.originalPage())
            where += QStringLiteral("第 %1 页").arg(*page);
    } else {
        where = QStringLiteral("来源文档：") + evidence.document;
    }
    return evidence.id + QStringLiteral("  ") + where + QStringLiteral(" — ")
        + firstLine(evidence.text.toString());
}
