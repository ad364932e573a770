/*
 * Fills a scrollable column with a greeting, a wrapping group of suggestion cards and a closing
 * hint. The cards are built from a constant table, one per row. A click on a card becomes
 * entryChosen with that row's mode and prompt, so the view itself decides nothing about the
 * question. The cards are also kept in m_cards, through which setBusy switches them together.
 */
#include "app/teaching/study_page/welcome_view.h"

#include "app/data/models.h"
#include "app/teaching/study_page/answer_icons.h"
#include "app/ui/flow_layout.h"
#include "app/ui/tap_card.h"
#include "app/ui/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

struct Suggestion {
    const char *title;
    const char *prompt;
    AnswerIcon icon;
    // A reference, so the table copies no string; what it is bound to must live as long as the
    // table.
    const QString &mode;
};

const Suggestion suggestions[] = {
    { "知识讲解", "揉法与摩法有什么区别？", AnswerIcon::lightBulb, teachingMode::explain },
    { "手法学习", "请分步骤讲解揉法的动作要领和注意事项。", AnswerIcon::handTap, teachingMode::explain },
    { "学习卡", "帮我整理揉法的学习卡，方便记忆要领。", AnswerIcon::cardStack, teachingMode::studyCard },
    { "复习练习", "请出一道推拿手法技术要求的复习题。", AnswerIcon::quiz, teachingMode::review },
};

} // namespace

WelcomeView::WelcomeView(QWidget *parent)
    : CenteredScroll(740, parent)
{
    setObjectName(QStringLiteral("welcome"));
    QVBoxLayout *layout = column();
    layout->addSpacing(24);
    layout->addWidget(makeLabel(QStringLiteral("学手法、懂原理、练习巩固。"), 32, true));
    layout->addWidget(makeLabel(QStringLiteral("你的专业按摩教学 AI。用清晰讲解、分步学习和互动练习，\n"
                                               "陪你理解动作要领，巩固每一次学习。"),
        16));
    layout->addSpacing(8);

    auto *cards = new QWidget;
    auto *flow = new FlowLayout(cards, 14);
    for (const Suggestion &suggestion : suggestions) {
        const QString title = QString::fromUtf8(suggestion.title);
        const QString prompt = QString::fromUtf8(suggestion.prompt);
        auto *card = new TapCard(answerIcon(suggestion.icon, QColor(theme::seed)));
        card->setObjectName(QStringLiteral("entry-") + title);
        card->setFixedWidth(300);
        card->addContent(makeLabel(title, 13, true));
        card->addContent(makeLabel(prompt, 11, false, QColor(theme::mutedText)));
        card->setAccessibleName(title + QStringLiteral("：") + prompt);
        // The lambda owns copies of the mode and the prompt, since the loop's locals are gone when
        // a click arrives.
        connect(card, &TapCard::clicked, this,
            [this, mode = suggestion.mode, prompt] { Q_EMIT entryChosen(mode, prompt); });
        flow->addWidget(card);
        m_cards.append(card);
    }
    layout->addWidget(cards);
    layout->addSpacing(8);
    layout->addWidget(
        makeLabel(QStringLiteral("快问帮你迅速理解，思考帮你查教材、核对依据。\n从想弄懂的知识点开始。"), 13,
            false, QColor(theme::mutedText)));
    // Takes up spare height, so the content stays at the top.
    layout->addStretch(1);
}

void WelcomeView::setBusy(bool busy)
{
    // A disabled widget receives no clicks, so no suggestion is emitted while busy.
    for (TapCard *card : m_cards)
        card->setEnabled(!busy);
}
