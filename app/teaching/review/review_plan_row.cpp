/*
 * Lays out one tile for each of the days ahead and fills them from the book. The constructor
 * builds the tiles once, and render() rewrites only their texts, styles and accessible names. The
 * row connects to nothing itself, so its owner has to call render() when the book changes.
 */
#include "app/teaching/review/review_plan_row.h"

#include "app/teaching/review/review_book.h"
#include "app/teaching/review/review_plan.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ReviewPlanRow::ReviewPlanRow(const ReviewBook &book, QWidget *parent)
    : QFrame(parent)
    , m_book(book)
{
    setObjectName(QStringLiteral("review-plan"));
    setAccessibleName(QStringLiteral("未来 7 天的复习"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(8);
    QLabel *heading = makeLabel(QStringLiteral("未来 7 天"), 12, true, QColor(theme::mutedText));
    layout->addWidget(heading);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // The index is the number of days from today. It also goes into the object names, which must
    // differ from tile to tile because render() selects by them in its style rules.
    for (int index = 1; index <= reviewPlan::daysAhead; ++index) {
        auto *frame = new QFrame;
        frame->setObjectName(QStringLiteral("review-plan-day-%1").arg(index));
        auto *tile = new QVBoxLayout(frame);
        tile->setContentsMargins(6, 8, 6, 8);
        tile->setSpacing(2);
        QLabel *count = makeLabel(QString(), 18, true);
        count->setObjectName(QStringLiteral("review-plan-count-%1").arg(index));
        count->setAlignment(Qt::AlignCenter);
        QLabel *day = makeLabel(QString(), 10, false, QColor(theme::mutedText));
        day->setAlignment(Qt::AlignCenter);
        tile->addWidget(count);
        tile->addWidget(day);
        row->addWidget(frame, 1);
        // The tiles are kept in day order, since render() matches them to the days by position.
        m_tiles.push_back(Tile { frame, count, day });
    }
    layout->addLayout(row);
    render();
}

void ReviewPlanRow::render()
{
    // Read once, so the counts and the labels speak of the same day even if midnight passes during
    // the call.
    const QDate today = m_book.today();
    const std::vector<reviewPlan::Day> days = reviewPlan::weekAhead(m_book.items(), today);
    for (std::size_t index = 0; index < m_tiles.size(); ++index) {
        const Tile &tile = m_tiles[index];
        // In range because weekAhead() returns exactly `daysAhead` entries and the constructor
        // made as many tiles.
        const reviewPlan::Day &day = days[index];
        const QString label = reviewPlan::dayLabel(day.day, today);
        tile.day->setText(label);
        tile.count->setText(day.count > 0 ? QString::number(day.count) : QStringLiteral("–"));
        // A day with questions stands out, in the pale green of the teaching aids. By name:
        // a QFrame rule would reach the labels inside, which are frames too.
        const bool some = day.count > 0;
        // One sheet on the frame styles the tile and the number inside it. For the third tile with
        // questions it sets a background on #review-plan-day-3 and the colour #28776B on
        // #review-plan-count-3.
        theme::setSheet(*tile.frame,
            QStringLiteral("#%1 { %2 border-radius: 10px; } #%3 { color: %4; }")
                .arg(tile.frame->objectName(),
                    some ? QStringLiteral("background: #E8F2EC;")
                         : QStringLiteral("border: 1px solid #DCE3E0;"),
                    tile.count->objectName(), some ? QStringLiteral("#28776B") : QStringLiteral("#9AA6A2")));
        // The accessible name joins the day and its count, and an empty day says so in words where
        // the tile has only a dash.
        tile.frame->setAccessibleName(
            label + (day.count > 0 ? QStringLiteral("：%1 题").arg(day.count) : QStringLiteral("：无")));
    }
}
