#include "app/practice/practice_rate.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Both spellings of a rate; the numbers are captured as "low" and "high".
const QRegularExpression &ratePattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "每分钟\\s*(?:大?约|左右)?\\s*(?<low>\\d{2,3})\\s*(?:[～~〜\\-–—至到]\\s*(?<high>\\d{2,3}))?\\s*次"
        "|(?:大?约)?\\s*(?<low2>\\d{2,3})\\s*(?:[～~〜\\-–—至到]\\s*(?<high2>\\d{2,3}))?\\s*次\\s*[/"
        "／]\\s*分"));
    return pattern;
}

// A duration such as "3～5分钟"; "每分钟" and "次/分钟" have no number right before.
const QRegularExpression &minutesPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(?<!\\d)(\\d{1,2})\\s*(?:[～~〜\\-–—至到]\\s*\\d{1,2})?\\s*分钟"));
    return pattern;
}

// A technique is a stroke ("揉") before "法", with the hand parts and strokes that
// make compound names ("掌根揉法", "一指禅推法", "拔伸法") before it.
const QString strokes = QStringLiteral("推滚㨰揉摩擦搓抹抖振按点压捏拿捻拍击弹摇扳拔伸背缠拨掐叩啄捋运");
const QString handParts = QStringLiteral("一指禅掌根拇中食鱼际大小侧屈肘前臂拳双单叠指腹");

// The technique names in `text` with where they end, in order.
QList<std::pair<qsizetype, QString>> techniquesIn(const QString &text)
{
    QList<std::pair<qsizetype, QString>> found;
    for (qsizetype at = text.indexOf(u'法'); at > 0; at = text.indexOf(u'法', at + 1)) {
        if (!strokes.contains(text[at - 1]))
            continue;
        qsizetype start = at - 1;
        while (start > 0 && at - start < 6
            && (strokes.contains(text[start - 1]) || handParts.contains(text[start - 1])))
            --start;
        found.append({ at + 1, text.mid(start, at + 1 - start) });
    }
    return found;
}

// The text of a line without its Markdown: heading and list marks, emphasis, numbering.
QString plain(QString line)
{
    static const QRegularExpression lead(
        QStringLiteral("^\\s*(?:#+|[-*+>]|\\d+[.、)]|[一二三四五六七八九十]+、)\\s*"));
    line.remove(lead);
    line.remove(QRegularExpression(QStringLiteral("[*_`]")));
    return line.trimmed();
}

// The headings ("#" lines, or lines in bold alone) above `position`, nearest last.
QStringList headingsBefore(const QString &markdown, qsizetype position)
{
    static const QRegularExpression heading(
        QStringLiteral("^\\s*(?:#{1,6}\\s+.+|\\*\\*[^*\\n]+\\*\\*[：:]?)\\s*$"),
        QRegularExpression::MultilineOption);
    QStringList found;
    for (auto it = heading.globalMatch(markdown); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart() >= position)
            break;
        found.append(plain(match.captured()));
    }
    return found;
}

std::pair<qsizetype, qsizetype> sentenceAround(const QString &text, qsizetype from, qsizetype to)
{
    static const QString ends = QStringLiteral("。！？!?\n");
    qsizetype start = from;
    while (start > 0 && !ends.contains(text[start - 1]))
        --start;
    qsizetype end = to;
    while (end < text.size() && !ends.contains(text[end]))
        ++end;
    // The sentence keeps its full stop.
    if (end < text.size() && text[end] != u'\n')
        ++end;
    return { start, end };
}

QString techniqueFor(const QString &sentence, qsizetype rateAt, const QStringList &headings)
{
    // The last name before the rate, else the first after it, else the heading's.
    QString before;
    QString after;
    for (const auto &[end, name] : techniquesIn(sentence)) {
        if (end <= rateAt)
            before = name;
        else if (after.isEmpty())
            after = name;
    }
    if (!before.isEmpty())
        return before;
    if (!after.isEmpty())
        return after;
    // The nearest heading that names one ("**操作**" under "## 擦法"), else the nearest.
    for (auto heading = headings.crbegin(); heading != headings.crend(); ++heading) {
        if (const auto named = techniquesIn(*heading); !named.isEmpty())
            return named.first().second;
    }
    return headings.isEmpty() ? QString() : headings.last();
}

} // namespace

std::optional<PracticeRate> findPracticeRate(const QString &markdown)
{
    for (auto it = ratePattern().globalMatch(markdown); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const bool spoken = match.capturedStart(u"low") >= 0;
        const int low = match.captured(spoken ? u"low" : u"low2").toInt();
        const QString highText = match.captured(spoken ? u"high" : u"high2");
        const int high = highText.isEmpty() ? low : highText.toInt();
        if (low < practiceRate::slowest || high > practiceRate::fastest || high < low)
            continue;
        const auto [start, end] = sentenceAround(markdown, match.capturedStart(), match.capturedEnd());
        const QString sentence = markdown.mid(start, end - start);
        PracticeRate rate;
        rate.low = low;
        rate.high = high;
        rate.excerpt = plain(sentence);
        rate.technique
            = techniqueFor(sentence, match.capturedStart() - start, headingsBefore(markdown, start));
        if (const QRegularExpressionMatch minutes = minutesPattern().match(sentence); minutes.hasMatch()) {
            const int value = minutes.captured(1).toInt();
            if (value >= 1 && value <= practiceRate::longestMinutes)
                rate.minutes = value;
        }
        return rate;
    }
    return std::nullopt;
}
