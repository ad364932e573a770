/*
 * Builds the review question card and turns what the learner does in it into signals. Each edit of
 * the field goes out as answerChanged and tells the grading row whether there is an answer to
 * mark, while a change of the laid-out text size refits the field. The feedback button sends
 * question and answer as one request, and the toggle reveals the reference answer and the grading
 * row together.
 */
#include "app/teaching/study_page/quiz_card.h"

#include "app/teaching/study_page/citation_marks.h"
#include "app/teaching/study_page/quiz_grade.h"
#include "app/ui/answer_buttons.h"
#include "app/ui/answer_text_percent.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

// Only the answer is trimmed. An answer of spaces and line breaks gives nullopt, so there is
// nothing to send; for the answer "  abc " the second line of the request reads "我的回答：abc".
std::optional<QString> feedbackRequest(const QString &question, const QString &answer)
{
    const QString mine = answer.trimmed();
    if (mine.isEmpty())
        return std::nullopt;
    return QStringLiteral("复习问题：") + question + QStringLiteral("\n我的回答：") + mine
        + QStringLiteral("\n请根据教材指出理解正确和需要修正的地方。");
}

QuizCard::QuizCard(const QString &question, const QString &answer, QList<EndMark> citations, QWidget *parent)
    : QFrame(parent)
    , m_question(question)
    , m_citations(std::move(citations))
    , m_questionLabel(makeLabel(QString(), 14))
    , m_field(new QTextEdit)
    , m_feedback(filledButton(QStringLiteral("请老师帮我看看")))
    , m_toggle(textButton(QStringLiteral("查看参考答案")))
    , m_reference(makeLabel(answer, 14))
    , m_grade(new QuizGrade)
{
    setObjectName(QStringLiteral("quiz"));
    theme::setSheet(*this,
        QStringLiteral("QuizCard { background: white; border: 1px solid #28776B; border-radius: 16px; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 18, 22, 18);
    layout->setSpacing(12);
    QLabel *heading = makeLabel(QStringLiteral("试着回忆一下"), 18, true);
    scaleWithAnswerText(*heading);
    layout->addWidget(heading);
    m_questionLabel->setObjectName(QStringLiteral("quiz-question"));
    m_questionLabel->setTextFormat(Qt::RichText);
    m_questionLabel->setTextInteractionFlags(
        Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The label's own text is HTML with the citation marks in it, so the accessible name is the
    // bare question.
    m_questionLabel->setAccessibleName(question);
    // A link counts only if citedId finds an evidence id in it; for others nothing is emitted.
    connect(m_questionLabel, &QLabel::linkActivated, this, [this](const QString &link) {
        if (const std::optional<QString> id = citedId(QUrl(link)))
            Q_EMIT evidenceRequested(*id);
    });
    showQuestion();
    scaleWithAnswerText(*m_questionLabel);
    scaleWithAnswerText(*m_reference);
    layout->addWidget(m_questionLabel);

    setUpAnswerField(m_field, QStringLiteral("quiz-answer"), QStringLiteral("用自己的话说一说…"));
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The constructor's parameter `answer` hides the method of that name, hence this-> in the
    // lambdas here.
    connect(m_field, &QTextEdit::textChanged, this, [this] { Q_EMIT answerChanged(this->answer()); });
    // The text's height is known only once laid out at the field's width.
    connect(m_field->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
        &QuizCard::fitField);
    layout->addWidget(m_field);

    m_feedback->setObjectName(QStringLiteral("quiz-feedback"));
    connect(m_feedback, &QPushButton::clicked, this, [this] {
        // With a blank answer the click has no effect, as feedbackRequest returns none.
        if (const std::optional<QString> text = feedbackRequest(m_question, this->answer()))
            Q_EMIT feedbackRequested(*text);
    });
    m_toggle->setObjectName(QStringLiteral("quiz-toggle"));
    connect(m_toggle, &QPushButton::clicked, this, [this] {
        // The state flips before the signal goes out, so receivers get the new state: a click on a
        // hidden reference answer emits true.
        setReferenceShown(!referenceShown());
        Q_EMIT referenceToggled(referenceShown());
    });
    auto *actions = new QHBoxLayout;
    actions->addWidget(m_feedback);
    actions->addWidget(m_toggle);
    actions->addStretch(1);
    layout->addLayout(actions);

    m_reference->setObjectName(QStringLiteral("quiz-reference"));
    m_reference->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_reference);
    // Blank is judged by the same trimming as in feedbackRequest, so spaces alone do not count as
    // an answer to grade.
    connect(m_field, &QTextEdit::textChanged, m_grade,
        [this] { m_grade->setAnswerGiven(!this->answer().trimmed().isEmpty()); });
    connect(m_grade, &QuizGrade::gradedAs, this, &QuizCard::graded);
    layout->addWidget(m_grade);
    // Goes through the setter so that the reference, the grading row and the toggle's text start
    // out in step. No signal is emitted for it.
    setReferenceShown(false);
    // Gives the empty field its height now, without waiting for the first change of the document's
    // size.
    fitField();
}

QString QuizCard::answer() const
{
    return m_field->toPlainText();
}

void QuizCard::setBusy(bool busy)
{
    m_feedback->setEnabled(!busy);
}

bool QuizCard::referenceShown() const
{
    // isHidden() tells whether the label itself was hidden. isVisible() would also be false while
    // the card or a parent is not on screen, and the toggle would then go the wrong way.
    return !m_reference->isHidden();
}

// Emits nothing; referenceToggled comes only from a click on the toggle.
void QuizCard::setReferenceShown(bool shown)
{
    m_reference->setVisible(shown);
    m_grade->setVisible(shown);
    m_toggle->setText(shown ? QStringLiteral("收起参考答案") : QStringLiteral("查看参考答案"));
    m_toggle->setAccessibleName(m_toggle->text());
}

// The question as written, each mark raised after it in the link colour shown now.
void QuizCard::showQuestion()
{
    // Escaping keeps characters such as < in the question as text, and pre-wrap keeps its line
    // breaks and runs of spaces, which HTML would otherwise fold.
    QString html
        = QStringLiteral("<span style=\"white-space: pre-wrap;\">%1</span>").arg(m_question.toHtmlEscaped());
    // The colour is written into the HTML, so it does not follow the palette by itself;
    // changeEvent rebuilds the text for that.
    const QString colour = m_questionLabel->palette().color(QPalette::Link).name();
    // The four values go into one arg() call, which fills the places in a single pass. With
    // chained calls, a percent sequence inside a link, such as %20, could be taken for a place
    // marker.
    for (const EndMark &mark : m_citations) {
        html += QStringLiteral(" <sup><a href=\"%1\" title=\"%2\" style=\"color: %3; text-decoration: none;"
                               " font-weight: bold;\">%4</a></sup>")
                    .arg(mark.link.toString().toHtmlEscaped(), mark.toolTip.toHtmlEscaped(), colour,
                        mark.text.toHtmlEscaped());
    }
    m_questionLabel->setText(html);
}

void QuizCard::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        showQuestion();
}

// Two lines when empty, growing with the text up to five, then scrolling.
void QuizCard::fitField()
{
    const QTextDocument &document = *m_field->document();
    const qreal margin = 2 * document.documentMargin();
    // With a line of 20 and a document margin of 4, the margin is 8. A document 68 high gives (68
    // - 8) / 20 = 3 lines; one line (28) is raised to 2, and eight lines (168) are cut to 5 and
    // scroll.
    const int line = m_field->fontMetrics().lineSpacing();
    const int lines = qBound(2, qCeil((document.size().height() - margin) / line), 5);
    // Frame, padding and border of the field around its text area.
    const int chrome = qMax(0, m_field->height() - m_field->viewport()->height());
    // For those 3 lines and a chrome of 18 the field becomes 3 * 20 + 8 + 18 = 86 high.
    m_field->setFixedHeight(lines * line + qCeil(margin) + chrome);
}
