/*
 * Stacks the turns by arithmetic on slot tops and keeps card widgets only for the rows in view.
 * render() reads the page, runs layOut() when the rows, the opened slot or the live flag changed,
 * then scrolls and runs place(). Scrolling runs place() alone, while a resize runs layOut() and
 * place() again. place() depends on the tops that layOut() wrote, and cards move between m_cards
 * and m_spare instead of being deleted.
 */
#include "app/teaching/study_page/thread/thread_view.h"

#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/thread/turn_card.h"
#include "app/ui/answer_buttons.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int askOverHeight = 52;
constexpr int columnWidth = 880; // the answer views' measure
constexpr int margin = 24;

} // namespace

ThreadView::ThreadView(const StudyPage &page, QWidget &answers, QWidget *parent)
    : QScrollArea(parent)
    , m_page(page)
    , m_answers(answers)
    , m_content(new QWidget)
    , m_askOver(new QWidget(m_content))
    , m_editLast(outlinedButton(QStringLiteral("编辑问题"), QIcon()))
    , m_regenerate(outlinedButton(QStringLiteral("重新回答"), QIcon()))
{
    setObjectName(QStringLiteral("thread"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    // layOut() sizes the content itself; a resizable widget would have its size overridden by the
    // scroll area.
    setWidgetResizable(false);
    m_content->setAutoFillBackground(false);
    setWidget(m_content);
    viewport()->setAutoFillBackground(false);
    m_answers.setParent(m_content);

    m_askOver->setObjectName(QStringLiteral("ask-over"));
    m_editLast->setObjectName(QStringLiteral("edit-last"));
    m_regenerate->setObjectName(QStringLiteral("regenerate"));
    m_editLast->setToolTip(QStringLiteral("把这一问放回输入框，改好后再发送"));
    m_regenerate->setToolTip(QStringLiteral("同一个问题再回答一次，先前的回答保留在学习足迹里"));
    auto *row = new QHBoxLayout(m_askOver);
    row->setContentsMargins(0, 6, 0, 6);
    row->addWidget(m_editLast);
    row->addWidget(m_regenerate);
    row->addStretch(1);
    connect(m_editLast, &QPushButton::clicked, this, &ThreadView::editLastRequested);
    connect(m_regenerate, &QPushButton::clicked, this, &ThreadView::regenerateRequested);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ThreadView::place);
}

TurnCard *ThreadView::cardOf(int index) const
{
    const auto found = m_cards.find(index);
    return found == m_cards.end() ? nullptr : found->second;
}

void ThreadView::render(bool live)
{
    std::vector<int> rows = m_page.thread();
    const std::optional<int> selected = m_page.selectedIndex();
    // With rows 4, 7, 9 and turn 7 selected the open slot is 1. While live, without a selection,
    // or when the selected turn is not among the rows, it is 3, one past the last row.
    std::size_t open = rows.size();
    if (!live && selected)
        open = std::size_t(std::find(rows.begin(), rows.end(), *selected) - rows.begin());
    const bool changed = rows != m_rows || open != m_openSlot || live != m_live;
    m_rows = std::move(rows);
    m_openSlot = open;
    m_live = live;
    // Must come before layOut(), which reads this visibility to decide whether to leave room for
    // the bar.
    m_askOver->setVisible(!m_rows.empty() && !live);
    m_editLast->setEnabled(!m_page.busy());
    m_regenerate->setEnabled(!m_page.busy());
    // Busy and capturing can change while the layout does not, so cards already in view are
    // refreshed here.
    for (auto &[index, card] : m_cards)
        showReading(*card);
    if (changed)
        layOut();
    const std::optional<int> target = live || !selected ? std::optional<int>(-1) : selected;
    // Scrolls only when the target changes, so repeated renders of a streaming answer leave the
    // reader's own scroll position alone.
    if (target != m_scrolledTo) {
        m_scrolledTo = target;
        verticalScrollBar()->setValue(openTop());
    }
    // setValue() signals nothing when the value stays the same, so the cards are placed here in
    // any case.
    place();
}

void ThreadView::resizeEvent(QResizeEvent *event)
{
    // The opened turn stays where it was in view (taken first: the base clamps the value
    // to the old content's height in the new view).
    const int offset = verticalScrollBar()->value() - openTop();
    QScrollArea::resizeEvent(event);
    layOut();
    // Follows layOut(), because the scroll bar clamps the value to its range and that must be the
    // new one.
    verticalScrollBar()->setValue(openTop() + offset);
    place();
}

int ThreadView::openHeight() const
{
    // Also true when the open slot lies past the rows. In a view 700 high with the bar shown, the
    // answer gets 648, so that it and the bar fill the view together.
    const bool last = m_openSlot + 1 >= m_rows.size();
    return std::max(
        1, viewport()->height() - (last && m_askOver->isVisibleTo(m_content) ? askOverHeight : 0));
}

// Every card goes back to the spares, to be placed afresh.
void ThreadView::layOut()
{
    for (auto &[index, card] : m_cards) {
        card->hide();
        m_spare.push_back(card);
    }
    m_cards.clear();

    // One slot more than there are rows when the answer area stands after them. With three rows,
    // slot 1 open and an open height of 700, the tops become 0, 168, 868 and 1036.
    const std::size_t slotCount = std::max(m_rows.size(), m_openSlot + 1);
    m_tops.assign(slotCount + 1, 0);
    for (std::size_t slot = 0; slot < slotCount; ++slot)
        m_tops[slot + 1] = m_tops[slot] + (slot == m_openSlot ? openHeight() : TurnCard::cardHeight);
    const int width = viewport()->width();
    const int bar = m_askOver->isVisibleTo(m_content) ? askOverHeight : 0;
    m_content->resize(width, m_tops.back() + bar);
    // At once, also while hidden (the scroll area would only learn the size once shown).
    verticalScrollBar()->setRange(0, std::max(0, m_content->height() - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    m_answers.setGeometry(0, m_tops[m_openSlot], width, openHeight());
    // A view 1000 wide gives a column of 880 starting at 60; one 600 wide gives 552 starting at
    // 24.
    const int column = std::min(columnWidth, width - 2 * margin);
    m_askOver->setGeometry((width - column) / 2, m_tops.back(), column, askOverHeight);
}

// Only the cards in view exist; those scrolled out go back to the spares.
void ThreadView::place()
{
    if (m_tops.empty())
        return;
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    // Finds the first top below the view's upper edge; the slot before it holds that edge. With
    // tops 0, 168, 868, 1036, a scroll value of 200 and a view 700 high, from is 1 and to is 3.
    // The clamp to the row count covers an answer slot that has no row.
    const auto first = std::size_t(std::upper_bound(m_tops.begin(), m_tops.end(), top) - m_tops.begin());
    std::size_t from = std::min(first == 0 ? 0 : first - 1, m_rows.size());
    std::size_t to = from;
    while (to < m_rows.size() && m_tops[to] < bottom)
        ++to;
    const auto inView = [&](int index) {
        return std::find(m_rows.begin() + long(from), m_rows.begin() + long(to), index)
            != m_rows.begin() + long(to);
    };
    // Runs before new cards are taken, so that those just scrolled out can be used again at once.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!inView(it->first)) {
            it->second->hide();
            m_spare.push_back(it->second);
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    const int width = viewport()->width();
    const int column = std::min(columnWidth, width - 2 * margin);
    for (std::size_t row = from; row < to; ++row) {
        if (row == m_openSlot)
            continue;
        const int index = m_rows[row];
        // A card that stays in view is neither filled nor moved again; layOut() empties m_cards
        // when positions change.
        if (m_cards.count(index))
            continue;
        TurnCard *card = takeCard();
        card->showTurn(index, m_page.turns()[std::size_t(index)]);
        showReading(*card);
        // Six pixels stay free above and below, so a card 156 high sits in its slot of 168.
        card->setGeometry((width - column) / 2, m_tops[row] + 6, column, TurnCard::cardHeight - 12);
        card->show();
        m_cards.emplace(index, card);
    }
}

// As the read button beside an opened answer.
void ThreadView::showReading(TurnCard &card) const
{
    const StudyVoice &voice = m_page.voice();
    card.setReading(voice.controller() != nullptr, !m_page.busy() && !voice.capturing());
}

TurnCard *ThreadView::takeCard()
{
    if (!m_spare.empty()) {
        TurnCard *card = m_spare.back();
        m_spare.pop_back();
        return card;
    }
    // Connected once, at creation. A card from the spares keeps these connections, and connecting
    // it again would send each request twice.
    auto *card = new TurnCard(m_content);
    connect(card, &TurnCard::openRequested, this, &ThreadView::openRequested);
    connect(card, &TurnCard::copyRequested, this, &ThreadView::copyRequested);
    connect(card, &TurnCard::exportRequested, this, &ThreadView::exportRequested);
    connect(card, &TurnCard::readRequested, this, &ThreadView::readRequested);
    connect(card, &TurnCard::evidenceRequested, this, &ThreadView::evidenceRequested);
    return card;
}
