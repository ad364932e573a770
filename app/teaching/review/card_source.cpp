/*
 * Breaks an answer into sentences that can be picked, and turns the picks back into a review card.
 * passagesOf renders each Markdown part to plain text, cuts it with sentencesOf and attaches the
 * cited evidence. madeCard then takes positions in that same list, so it must be given the
 * passages the picks were made from. quizCard takes the other way and copies the lesson's quiz
 * through quizAnswerOf.
 */
#include "app/teaching/review/card_source.h"

#include "app/teaching/answer_markdown.h"
#include "app/teaching/review/review_book.h"

#include <QRandomGenerator>
#include <QTextDocument>

#include <algorithm>

namespace {

// The Latin full stop is not among the marks, so a number such as 2.5 is not cut in two.
bool endsSentence(QChar c)
{
    static const QString ends = QStringLiteral("。！？；!?;");
    return ends.contains(c);
}

bool closes(QChar c)
{
    static const QString closing = QStringLiteral("”’」』）)】》\"'");
    return closing.contains(c);
}

// Rendering drops the Markdown marks, so "**" does not reach a card; paragraphs come back as
// separate lines, where sentencesOf cuts.
QString plainText(const QString &markdown)
{
    QTextDocument document;
    document.setMarkdown(markdown);
    return document.toPlainText();
}

QString newCardId()
{
    // 64 random bits as 16 hex digits, padded with zeros so that ids have one length: 255 gives
    // "card-00000000000000ff".
    const quint64 bits = QRandomGenerator::system()->generate64();
    return QStringLiteral("card-") + QString::number(bits, 16).rightJustified(16, u'0');
}

} // namespace

std::vector<QString> sentencesOf(const QString &text)
{
    std::vector<QString> sentences;
    QString current;
    const auto flush = [&] {
        if (const QString sentence = current.trimmed(); !sentence.isEmpty())
            sentences.push_back(sentence);
        current.clear();
    };
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        // A line break ends the sentence even without an end mark, and is not kept itself.
        if (c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            flush();
            continue;
        }
        current += c;
        if (!endsSentence(c))
            continue;
        // Takes the whole run of end marks and closing quotes: in "好吗？！”他说" the cut falls after
        // "”", which would otherwise open the next sentence. Moving `at` here keeps the outer loop
        // from reading them again.
        while (at + 1 < text.size() && (endsSentence(text.at(at + 1)) || closes(text.at(at + 1))))
            current += text.at(++at);
        flush();
    }
    // The last piece may have no end mark.
    flush();
    return sentences;
}

std::vector<ReviewSource> sourcesOf(const Lesson &lesson, const Json &holder)
{
    std::vector<ReviewSource> sources;
    const Json &ids = valueOrNull(holder, "evidence_ids");
    if (!ids.is_array())
        return sources;
    for (const Json &id : ids) {
        if (!id.is_string())
            continue;
        const QString wanted = toQString(id.get_ref<const std::string &>());
        // Ids keep the order of citation; one the lesson has no evidence for is dropped, and a
        // repeated one counts once. With e1 and e2 in the lesson, "e2, e9, e2" gives e2 alone.
        const auto found = std::find_if(lesson.evidence().begin(), lesson.evidence().end(),
            [&wanted](const Evidence &evidence) { return evidence.id == wanted; });
        const bool seen = std::any_of(sources.begin(), sources.end(),
            [&wanted](const ReviewSource &source) { return source.id == wanted; });
        if (found != lesson.evidence().end() && !seen)
            sources.push_back(ReviewSource { found->id, found->document, found->fragmentPage });
    }
    return sources;
}

std::vector<CardPassage> passagesOf(const StudyTurn &turn)
{
    std::vector<CardPassage> passages;
    if (const Lesson *lesson = turn.asLesson()) {
        // Each section gives one passage, even if no sentence is left in it, so a passage's index
        // is its section's index.
        for (const Json &section : lesson->sections()) {
            passages.push_back(CardPassage { requireText(section, "heading"),
                sentencesOf(plainText(requireText(section, "body"))), sourcesOf(*lesson, section) });
        }
    } else if (const QuickAnswer *quick = turn.asQuick()) {
        passages.push_back(CardPassage { QString(), sentencesOf(plainText(quick->text)), {} });
    }
    return passages;
}

ReviewItem madeCard(const StudyTurn &turn, const QString &front, const std::vector<CardPassage> &passages,
    std::vector<SentencePick> picks)
{
    // Sorts by passage, then sentence; unique removes only neighbours, so it needs the sorting
    // first. (1,0), (0,2), (0,2) become (0,2), (1,0).
    std::sort(picks.begin(), picks.end());
    picks.erase(std::unique(picks.begin(), picks.end()), picks.end());
    ReviewItem card;
    card.turnId = turnIdOf(turn);
    card.cardId = newCardId();
    card.lessonTitle = answerTitle(turn);
    card.question = front.trimmed();
    QStringList back;
    for (const SentencePick &pick : picks) {
        // The sign is tested before the cast, which would turn a negative index into a huge one. A
        // pick outside the passages is skipped.
        if (pick.passage < 0 || std::size_t(pick.passage) >= passages.size())
            continue;
        const CardPassage &passage = passages[std::size_t(pick.passage)];
        if (pick.sentence < 0 || std::size_t(pick.sentence) >= passage.sentences.size())
            continue;
        back.append(passage.sentences[std::size_t(pick.sentence)]);
        // Several sentences of one passage bring the same evidence, which is listed once.
        for (const ReviewSource &source : passage.sources) {
            if (std::find(card.sources.begin(), card.sources.end(), source) == card.sources.end())
                card.sources.push_back(source);
        }
    }
    card.feedback = back.join(u'\n');
    return card;
}

std::optional<ReviewItem> quizCard(const StudyTurn &turn)
{
    // The empty answer and `false` only fill the parameters and are not copied. cardId stays
    // unset, as in the items ReviewBook::collect makes.
    std::optional<QuizAnswer> quiz = quizAnswerOf(turn, QString(), false);
    if (!quiz)
        return std::nullopt;
    ReviewItem card;
    card.turnId = quiz->turnId;
    card.lessonTitle = quiz->lessonTitle;
    card.question = quiz->question;
    card.options = quiz->options;
    card.feedback = quiz->feedback;
    card.sources = quiz->sources;
    return card;
}
