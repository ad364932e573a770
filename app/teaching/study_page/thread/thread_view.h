#pragma once

#include "app/core/app_export.h"
#include "app/data/models.h"

#include <QScrollArea>

#include <unordered_map>
#include <vector>

class QPushButton;
class StudyPage;
class TurnCard;

// The current topic as one conversation, oldest turn at the top: the opened turn (or
// the live answer at the bottom, or the welcome in an empty thread) is the answer
// area at the height of the view, every other turn a card. Cards have one height, so
// the thread is placed without laying out its turns, and only the cards in view exist.
class APP_EXPORT ThreadView final : public QScrollArea {
    Q_OBJECT
public:
    // `answers` is the area that shows the opened turn; the thread holds it from now on.
    ThreadView(const StudyPage &page, QWidget &answers, QWidget *parent = nullptr);

    // Follows the page: the thread, the opened turn, whether an answer is streaming. Scrolls
    // to the opened turn when it is another one than before.
    void render(bool live);

    // The page's indices of the turns in the thread, in order.
    [[nodiscard]] const std::vector<int> &turnsShown() const { return m_rows; }
    // The card of a turn in view; none for the opened turn or a turn out of view.
    [[nodiscard]] TurnCard *cardOf(int index) const;
    // Where the answer area starts in the thread.
    [[nodiscard]] int openTop() const { return m_tops.empty() ? 0 : m_tops[m_openSlot]; }

Q_SIGNALS:
    void openRequested(int index);
    void copyRequested(int index);
    void exportRequested(int index, bool pdf);
    void readRequested(int index);
    void evidenceRequested(const Evidence &evidence);
    void editLastRequested();
    void regenerateRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The answer area's height: the view's, less the bar after it when it is last.
    [[nodiscard]] int openHeight() const;
    void layOut();
    void place();
    [[nodiscard]] TurnCard *takeCard();
    void showReading(TurnCard &card) const;

    const StudyPage &m_page;
    QWidget &m_answers;
    QWidget *m_content;
    QWidget *m_askOver; // edit the last question, answer it again
    QPushButton *m_editLast;
    QPushButton *m_regenerate;
    std::vector<int> m_rows;
    // Slot i holds row i, except that the answer area takes m_openSlot (which is
    // m_rows.size() while an answer streams or the thread is empty).
    std::size_t m_openSlot = 0;
    bool m_live = false;
    std::vector<int> m_tops; // of each slot, then the end of the last
    std::unordered_map<int, TurnCard *> m_cards; // in view, by turn index
    std::vector<TurnCard *> m_spare;
    // What the thread was last scrolled to: the opened turn, or -1 for the bottom.
    std::optional<int> m_scrolledTo;
};
