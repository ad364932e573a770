/*
 * Scans the text from left to right, taking the earliest occurrence of any term at each step and
 * going on behind it.
 */
#include "app/ui/search_marks.h"

#include "app/ui/theme.h"

#include <vector>

QList<QTextLayout::FormatRange> searchMarks(QStringView text, const QStringList &terms)
{
    QList<QTextLayout::FormatRange> marks;
    QTextCharFormat format;
    format.setBackground(QColor(theme::searchMatch.fill()));
    // Each term's next place at or after `from`: a term is looked for again only once passed.
    std::vector<qsizetype> next(std::size_t(terms.size()), -2);
    for (qsizetype from = 0;;) {
        qsizetype start = -1;
        qsizetype length = 0;
        for (qsizetype i = 0; i < terms.size(); ++i) {
            const QString &term = terms[i];
            // -2 stands for not looked for yet, -1 for no further occurrence, which spares another
            // scan.
            qsizetype &at = next[std::size_t(i)];
            if (term.isEmpty() || at == -1)
                continue;
            if (at < from)
                at = text.indexOf(term, from, Qt::CaseInsensitive);
            // With "ab" and "abc" in "xabcab", both start at 1 and "abc" wins; from 4 on only "ab"
            // is left.
            if (at >= 0 && (start < 0 || at < start || (at == start && term.size() > length))) {
                start = at;
                length = term.size();
            }
        }
        if (start < 0)
            return marks;
        marks.append({ int(start), int(length), format });
        from = start + length;
    }
}
