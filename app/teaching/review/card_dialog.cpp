/*
 * Lets the learner make a review card from one answer, either from ticked sentences or from the
 * lesson's quiz. Both backs are built once into the same column, and sync shows one of them at a
 * time. Choosing a chip, ticking a box and editing the question all lead to sync, which works out
 * the state from the widgets again. The save button follows card, so it is enabled just when there
 * is a card to hand over.
 */
#include "app/teaching/review/card_dialog.h"

#include "app/ui/choice_chip.h"
#include "app/ui/dialog_parts.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// These values are kept in each chip's "value" property and end its object name; quizChosen
// compares against them.
const QString sentencesKind = QStringLiteral("sentences");
const QString quizKind = QStringLiteral("quiz");

QString idsText(const std::vector<ReviewSource> &sources)
{
    QStringList ids;
    for (const ReviewSource &source : sources)
        ids.append(source.id);
    return QStringLiteral("依据 ") + ids.join(QStringLiteral("、"));
}

} // namespace

// m_quiz decides the dialog's shape: when it is empty, because the book holds the quiz or the turn
// has none, the chips and the quiz back are not built and m_kind and m_quizBack stay null.
CardDialog::CardDialog(const StudyTurn &turn, bool quizHeld, QWidget *parent)
    : QDialog(parent)
    , m_turn(turn)
    , m_passages(passagesOf(turn))
    , m_quiz(quizHeld ? std::nullopt : quizCard(turn))
    , m_front(new QLineEdit)
    , m_chosen(makeLabel(QString(), 10, false, QColor(theme::mutedText)))
{
    QVBoxLayout *column = dialogParts::column(this, QStringLiteral("card"), QStringLiteral("加入复习"));
    resize(620, 640);
    dialogParts::addNote(column, QStringLiteral("做成卡片后，按 1、3、7、14、30 天的间隔回到复习里。"));
    if (m_quiz) {
        m_kind = new QButtonGroup(this);
        auto *kinds = new QHBoxLayout;
        kinds->setSpacing(8);
        for (const auto &[value, label] : { std::pair(sentencesKind, QStringLiteral("选句子做卡片")),
                 std::pair(quizKind, QStringLiteral("用本课练习题")) }) {
            QPushButton *chip = choiceChip(label, QStringLiteral("card-kind-") + value);
            chip->setProperty("value", value);
            m_kind->addButton(chip);
            kinds->addWidget(chip);
        }
        kinds->addStretch(1);
        column->addLayout(kinds);
        // Sentences are the starting choice, so the front begins empty and editable.
        checkChip(*m_kind, sentencesKind);
        connect(m_kind, &QButtonGroup::buttonClicked, this, [this](QAbstractButton *chip) {
            checkChip(*m_kind, chip->property("value").toString());
            sync();
        });
    }
    m_front->setObjectName(QStringLiteral("card-front"));
    m_front->setPlaceholderText(QStringLiteral("例如：揉法操作时腕部要怎样放松？"));
    dialogParts::addLabelled(column, QStringLiteral("正面：复习时要回答的问题"), m_front);
    // textChanged also fires when sync itself sets the text, so sync can be entered again from
    // within; see there why that ends.
    connect(m_front, &QLineEdit::textChanged, this, &CardDialog::sync);

    m_sentences = sentenceList();
    // Both backs get the same stretch; a hidden widget takes no room in the layout, so the visible
    // one fills the space.
    column->addWidget(m_sentences, 1);
    if (m_quiz) {
        m_quizBack = quizBack(*m_quiz);
        column->addWidget(m_quizBack, 1);
    }
    m_chosen->setObjectName(QStringLiteral("card-chosen"));
    column->addWidget(m_chosen);
    dialogParts::addButtons(this, column, QStringLiteral("card"), QStringLiteral("加入复习"));
    // addButtons makes the button, so it is looked up by its object name. The first sync comes
    // last, as it uses the widgets built above.
    m_save = findChild<QPushButton *>(QStringLiteral("card-save"));
    sync();
}

// Builds the scrolling list and fills m_boxes on the way. Meant to run once, after m_passages is
// set, since each box is tied to a position in it.
QWidget *CardDialog::sentenceList()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("card-sentences"));
    scroll->setAccessibleName(QStringLiteral("背面：勾选要记住的句子"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(6);
    layout->addWidget(
        makeLabel(QStringLiteral("背面：勾选要记住的句子"), 10, false, QColor(theme::mutedText)));
    for (std::size_t part = 0; part < m_passages.size(); ++part) {
        const CardPassage &passage = m_passages[part];
        // A quick answer's passage has no heading, and its sentences follow the caption directly.
        if (!passage.heading.isEmpty()) {
            QString heading = passage.heading;
            if (!passage.sources.empty())
                heading += QStringLiteral(" · ") + idsText(passage.sources);
            layout->addSpacing(4);
            layout->addWidget(makeLabel(heading, 12, true, QColor(theme::darkGreen)));
        }
        for (std::size_t index = 0; index < passage.sentences.size(); ++index) {
            // The pick is a position, not text: madeCard looks it up in the same m_passages later,
            // so that list must not change while the dialog is open.
            const SentencePick pick { int(part), int(index) };
            // A check box does not wrap its text: the box beside a label that does.
            auto *row = new QHBoxLayout;
            auto *box = new QCheckBox;
            box->setObjectName(QStringLiteral("card-sentence-%1-%2").arg(part).arg(index));
            // The box carries no text of its own, so a screen reader needs the sentence as its
            // name.
            box->setAccessibleName(passage.sentences[index]);
            QLabel *text = makeLabel(passage.sentences[index], 12);
            text->setBuddy(box);
            row->addWidget(box, 0, Qt::AlignTop);
            row->addWidget(text, 1);
            layout->addLayout(row);
            connect(box, &QCheckBox::toggled, this, &CardDialog::sync);
            m_boxes.emplace_back(pick, box);
        }
    }
    layout->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

// The quiz's back is shown for reading only: `feedback` holds the reference answer, and the
// evidence line appears when the quiz cites something.
QWidget *CardDialog::quizBack(const ReviewItem &quiz)
{
    auto *back = new QWidget;
    back->setObjectName(QStringLiteral("card-quiz"));
    auto *layout = new QVBoxLayout(back);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeLabel(QStringLiteral("背面：参考答案"), 10, false, QColor(theme::mutedText)));
    QLabel *answer = makeLabel(quiz.feedback, 12);
    answer->setObjectName(QStringLiteral("card-quiz-answer"));
    theme::setSheet(*answer, QStringLiteral("background: #E8F2EC; border-radius: 10px; padding: 10px 14px;"));
    layout->addWidget(answer);
    if (!quiz.sources.empty())
        layout->addWidget(makeLabel(idsText(quiz.sources), 11, false, QColor(theme::seed)));
    layout->addStretch(1);
    return back;
}

// True only if m_kind exists, which happens only when m_quiz has a value. sync and card rely on
// this when they use m_quiz.
bool CardDialog::quizChosen() const
{
    return m_kind && m_kind->checkedButton() && m_kind->checkedButton()->property("value") == quizKind;
}

std::vector<SentencePick> CardDialog::picks() const
{
    std::vector<SentencePick> chosen;
    // The boxes were added passage by passage, so the picks come out in the answer's order.
    for (const auto &[pick, box] : m_boxes) {
        if (box->isChecked())
            chosen.push_back(pick);
    }
    return chosen;
}

// The quiz brings its own question; sentences need one written for them.
void CardDialog::sync()
{
    const bool quiz = quizChosen();
    m_sentences->setVisible(!quiz);
    if (m_quizBack)
        m_quizBack->setVisible(quiz);
    m_front->setReadOnly(quiz);
    // The quiz's question is shown locked. Back at the sentences it is cleared, as it was not
    // written for them; any other text stays, so the learner's typing survives the sync after each
    // key. Setting text that is already there emits no textChanged, which ends the nested call.
    if (quiz)
        m_front->setText(m_quiz->question);
    else if (m_quiz && m_front->text() == m_quiz->question)
        m_front->clear();
    const std::size_t count = picks().size();
    m_chosen->setText(quiz ? QString() : QStringLiteral("已选 %1 句").arg(count));
    m_chosen->setVisible(!quiz);
    if (m_save)
        m_save->setEnabled(card().has_value());
}

// The quiz goes out as it is; a sentence card needs at least one tick and a question that is not
// blank. madeCard draws a new id each time, so two calls give cards with different ids.
std::optional<ReviewItem> CardDialog::card() const
{
    if (quizChosen())
        return m_quiz;
    const std::vector<SentencePick> chosen = picks();
    if (chosen.empty() || m_front->text().trimmed().isEmpty())
        return std::nullopt;
    return madeCard(m_turn, m_front->text(), m_passages, chosen);
}
