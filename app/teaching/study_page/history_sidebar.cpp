/*
 * Runs the side column of past turns: a search field and a button for a new topic on top, then the
 * list or a short text in its place, and the references button below. The delegate measures and
 * paints the rows from the model's roles, with heights worked out once per font serving both. The
 * widget hands turns, filter and selection to the model and turns clicks into signals. Two timers
 * run beside this, one watching for a new day and one preparing the search a few turns at a time.
 */
#include "app/teaching/study_page/history_sidebar.h"

#include "app/teaching/study_page/answer_icons.h"
#include "app/teaching/study_page/history_dates.h"
#include "app/teaching/study_page/history_icons.h"
#include "app/teaching/study_page/history_model.h"
#include "app/ui/answer_buttons.h"
#include "app/ui/search_marks.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int padding = 10;
constexpr int gap = 4;
constexpr QMargins cardMargins(6, 2, 6, 2); // between neighbouring cards

// An entry: a group heading when it starts one, then a card with the title in
// at most two lines, elided, the learner's question where it differs, and the
// answer kind with the time it was asked below; the words a search found are marked
// in the title and the question. Heights come from the font and
// the entry's parts only, so a long history lays out without measuring titles.
class HistoryDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const Heights &heights = heightsFor(option.font);
        // These flags must agree with what paint finds in the heading and question roles: a row
        // given too little height would have its last line run into the next.
        const int shape = index.data(HistoryModel::ShapeRole).toInt();
        int height = heights.card;
        if (shape & HistoryModel::withQuestion)
            height += heights.question;
        if (shape & HistoryModel::withHeading)
            height += heights.heading;
        return { option.rect.width(), height };
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const Heights &heights = heightsFor(option.font);
        QRect cell = option.rect;
        if (const QString heading = index.data(HistoryModel::HeadingRole).toString(); !heading.isEmpty()) {
            const QFont face = headingFont(option.font);
            painter->setFont(face);
            painter->setPen(QColor(theme::mutedText));
            const QRect line(cell.left() + cardMargins.left() + padding, cell.top() + headingGap,
                cell.width() - cardMargins.left() - padding, QFontMetrics(face).lineSpacing());
            painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, heading);
            // Moves down by exactly the height sizeHint added for the heading, so the card keeps
            // the size it has without one.
            cell.setTop(cell.top() + heights.heading);
        }
        const QRect card = cell.marginsRemoved(cardMargins);
        const bool enabled = option.state & QStyle::State_Enabled;
        // The chosen look comes from the model, as the list's own selection is switched off, and
        // it wins over hover.
        if (index.data(HistoryModel::SelectedRole).toBool())
            fillCard(painter, card, QColor(theme::chosenItem.fill()));
        else if (enabled && (option.state & QStyle::State_MouseOver)) {
            // The same colour at an opacity of 120 out of 255, so a card under the pointer looks
            // weaker than the chosen one.
            QColor hover(theme::chosenItem.fill());
            hover.setAlpha(120);
            fillCard(painter, card, hover);
        }

        QRect text = card.adjusted(padding, padding, -padding, -padding);
        const QFont titleFace = titleFont(option.font);
        const QString title = index.data(Qt::DisplayRole).toString();
        const QString question = index.data(HistoryModel::QuestionRole).toString();
        const QStringList terms = index.data(HistoryModel::TermsRole).toStringList();
        QTextLayout titleLayout(title, titleFace);
        titleLayout.setFormats(searchMarks(title, terms));
        const int titleLines = layOutTitle(titleLayout, text.width());
        // The card has room for two title lines; a one-line title sits in the middle.
        text.setTop(text.top() + (2 - titleLines) * QFontMetrics(titleFace).lineSpacing() / 2);
        const QFontMetrics small(subtitleFont(option.font));

        painter->setFont(titleFace);
        painter->setPen(enabled ? QColor(viewColour::text) : QColor(theme::mutedText));
        // The lines below hang from the bottom returned here. With a line spacing of 20, a
        // one-line title starts 10 lower and ends 10 higher than two lines would, so what follows
        // moves up by 10 and the whole block stays centred.
        int bottom = drawTitle(painter, titleLayout, titleFace, text, title, terms);

        painter->setFont(subtitleFont(option.font));
        painter->setPen(QColor(theme::mutedText));
        if (!question.isEmpty()) {
            const QRect line(text.left(), bottom + gap, text.width(), small.lineSpacing());
            // The text is elided before drawLine marks it, as the positions of the marks have to
            // fit the text that is drawn.
            drawLine(painter, line.topLeft(),
                small.elidedText(QStringLiteral("问：") + question, Qt::ElideRight, text.width()),
                subtitleFont(option.font), terms);
            // QRect::bottom is the last pixel row inside the rectangle, so one more gives the edge
            // from which the next gap is measured.
            bottom = line.bottom() + 1;
        }
        const QRect below(text.left(), bottom + gap, text.width(), small.lineSpacing());
        const QString time = index.data(HistoryModel::TimeRole).toString();
        // The time gets its room first and the subtitle is elided to the rest: of 198 pixels a
        // time 40 wide takes 48 with its gap, leaving 150.
        const int timeWidth = time.isEmpty() ? 0 : small.horizontalAdvance(time) + gap * 2;
        painter->drawText(below.adjusted(0, 0, -timeWidth, 0),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
            small.elidedText(index.data(HistoryModel::SubtitleRole).toString(), Qt::ElideRight,
                below.width() - timeWidth));
        if (!time.isEmpty())
            painter->drawText(below, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, time);
        painter->restore();
    }

private:
    static constexpr int headingGap = 8; // above a heading, apart from the group before

    struct Heights {
        QFont font;
        int card = 0; // title, subtitle and padding
        int question = 0; // the question's line
        int heading = 0; // a group heading above the card
    };

    // Worked out once per font: sizeHint runs for every row at each layout.
    const Heights &heightsFor(const QFont &font) const
    {
        // A card height of 0 means nothing has been worked out yet. The font is the key, so
        // another font brings new heights at the next call.
        if (m_heights.card == 0 || m_heights.font != font) {
            const QFontMetrics title(titleFont(font));
            const QFontMetrics subtitle(subtitleFont(font));
            // These sums have to follow the steps in paint. With title lines of 20 and small lines
            // of 16, the text takes 40 + 4 + 16 = 60 and the card 2 + 20 + 60 + 2 = 84; a question
            // adds 4 + 16 = 20. Two title lines are counted even for a short title.
            const int text = 2 * title.lineSpacing() + gap + subtitle.lineSpacing();
            m_heights = { font, cardMargins.top() + 2 * padding + text + cardMargins.bottom(),
                gap + subtitle.lineSpacing(),
                headingGap + QFontMetrics(headingFont(font)).lineSpacing() + gap };
        }
        return m_heights;
    }

    static QFont titleFont(QFont font)
    {
        font.setBold(true);
        return font;
    }

    static QFont subtitleFont(QFont font)
    {
        // The font needs its size in points, as pointSizeF returns -1 for one sized in pixels. 10
        // points become 8.5.
        font.setPointSizeF(font.pointSizeF() * 0.85);
        return font;
    }

    static QFont headingFont(QFont font)
    {
        font.setPointSizeF(font.pointSizeF() * 0.85);
        font.setBold(true);
        return font;
    }

    static void fillCard(QPainter *painter, const QRect &card, const QColor &colour)
    {
        QPainterPath path;
        path.addRoundedRect(card, 10, 10);
        painter->fillPath(path, colour);
    }

    // Breaks the title into two lines at most; returns how many it takes.
    static int layOutTitle(QTextLayout &layout, int width)
    {
        // Lines are placed by the font's spacing and not by their own height, so two of them take
        // just the room heightsFor set aside.
        const int lineSpacing = QFontMetrics(layout.font()).lineSpacing();
        QTextOption wrap;
        // A long run without spaces has to break somewhere, so a break inside a word is allowed
        // when no boundary fits.
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(wrap);
        layout.beginLayout();
        // Stops after two lines even when text is left over; drawTitle notices that from where the
        // second line ends.
        for (int lineNumber = 0; lineNumber < 2; ++lineNumber) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            line.setPosition(QPointF(0, lineNumber * lineSpacing));
        }
        layout.endLayout();
        return layout.lineCount();
    }

    // One line of `text` from `topLeft`, the words of `terms` marked.
    static void drawLine(QPainter *painter, const QPointF &topLeft, const QString &text, const QFont &font,
        const QStringList &terms)
    {
        QTextLayout layout(text, font);
        layout.setFormats(searchMarks(text, terms));
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // Asking for as many columns as the text has characters keeps it on one line without
        // setting a width, so callers elide it to fit beforehand.
        if (line.isValid())
            line.setNumColumns(int(text.size()));
        layout.endLayout();
        layout.draw(painter, topLeft);
    }

    // Draws the laid-out title, the second line elided when the title goes on.
    // Returns the bottom used.
    static int drawTitle(QPainter *painter, const QTextLayout &layout, const QFont &font, const QRect &rect,
        const QString &title, const QStringList &terms)
    {
        const QFontMetrics metrics(font);
        const QPointF origin = rect.topLeft();
        for (int lineNumber = 0; lineNumber < layout.lineCount(); ++lineNumber) {
            const QTextLine line = layout.lineAt(lineNumber);
            // If a title of 30 characters has a second line starting at 12 and holding 12, that
            // line ends at 24 and the title goes on. Everything from 12 is then elided to the
            // width, and drawLine finds the marks anew, as positions in this shorter string
            // differ.
            if (lineNumber == 1 && line.textStart() + line.textLength() < title.size()) {
                const QString rest = title.mid(line.textStart());
                drawLine(painter, origin + QPointF(0, line.y()),
                    metrics.elidedText(rest, Qt::ElideRight, rect.width()), font, terms);
            } else {
                line.draw(painter, origin);
            }
        }
        return rect.top() + layout.lineCount() * metrics.lineSpacing();
    }

    // Mutable because sizeHint and paint are const, yet either may be the first to need the
    // heights.
    mutable Heights m_heights;
};

} // namespace

HistorySidebar::HistorySidebar(QWidget *parent)
    : QWidget(parent)
    , m_model(new HistoryModel(this))
    , m_list(new QListView)
    , m_empty(makeLabel(
          QStringLiteral("完成一次讲解后，\n在这里继续复习。"), 11, false, QColor(theme::mutedText)))
    , m_search(new QLineEdit)
    , m_newTopic(
          textButton(QStringLiteral("新话题"), historyIcon(HistoryIcon::newTopic, QColor(theme::seed))))
    , m_noMatch(makeLabel(QStringLiteral("没有找到相关的学习记录。"), 11, false, QColor(theme::mutedText)))
    , m_clockTick(new QTimer(this))
    , m_prepare(new QTimer(this))
{
    setObjectName(QStringLiteral("history"));
    setFixedWidth(sidebarWidth);
    // A subclass of plain QWidget does not paint its style sheet background without this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    theme::setSheet(
        *this, QStringLiteral("HistorySidebar { background: %1; }").arg(viewColour::paleGreen.name()));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 18, 10, 12);
    layout->setSpacing(10);
    QLabel *heading = makeLabel(QStringLiteral("学习足迹"), 13, true);
    heading->setContentsMargins(8, 0, 8, 0);
    auto *headingRow = new QHBoxLayout;
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->addWidget(heading, 1);
    m_newTopic->setObjectName(QStringLiteral("new-topic"));
    m_newTopic->setAccessibleName(QStringLiteral("新话题"));
    m_newTopic->setToolTip(QStringLiteral("新话题（Ctrl+N）"));
    connect(m_newTopic, &QPushButton::clicked, this, &HistorySidebar::newTopicRequested);
    headingRow->addWidget(m_newTopic);
    layout->addLayout(headingRow);

    m_search->setObjectName(QStringLiteral("history-search"));
    m_search->setAccessibleName(QStringLiteral("搜索学习足迹"));
    m_search->setPlaceholderText(QStringLiteral("搜索问题、标题或讲解"));
    m_search->setToolTip(QStringLiteral("搜索学习足迹（Ctrl+F）"));
    m_search->setClearButtonEnabled(true);
    // The signal also comes when the clear button empties the field, so clearing goes through
    // search just as typing does.
    connect(m_search, &QLineEdit::textChanged, this, &HistorySidebar::search);
    layout->addWidget(m_search);

    m_list->setObjectName(QStringLiteral("history-list"));
    m_list->setAccessibleName(QStringLiteral("学习足迹"));
    m_list->setModel(m_model);
    // A view does not take ownership of its delegate, so the list is made its parent as well.
    m_list->setItemDelegate(new HistoryDelegate(m_list));
    // Entries differ in height (a heading, a question line), but never by their title's length.
    m_list->setUniformItemSizes(false);
    // The model already tells the delegate which entry is chosen; a selection held by the view
    // would be a second record that could differ.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->viewport()->setAutoFillBackground(false);
    // Rows run newest first and change with the filter, so listeners get the turn's index and not
    // the row.
    const auto choose = [this](const QModelIndex &index) {
        Q_EMIT turnSelected(index.data(HistoryModel::TurnIndexRole).toInt());
    };
    connect(m_list, &QListView::clicked, this, choose);
    connect(m_list, &QListView::activated, this, choose);
    layout->addWidget(m_list, 1);

    m_empty->setObjectName(QStringLiteral("history-empty"));
    m_empty->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(m_empty);
    m_noMatch->setObjectName(QStringLiteral("history-no-match"));
    m_noMatch->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(m_noMatch);
    // Fills the free height while the list is hidden, so the button and motto below stay at the
    // bottom. When the list is shown, its stretch of 1 takes that height.
    layout->addStretch(0);

    QPushButton *references
        = textButton(QStringLiteral("参考资料"), answerIcon(AnswerIcon::book, QColor(theme::seed)));
    references->setObjectName(QStringLiteral("sidebar-references"));
    connect(references, &QPushButton::clicked, this, &HistorySidebar::referencesRequested);
    layout->addWidget(references, 0, Qt::AlignLeft);
    QLabel *motto = makeLabel(QStringLiteral("理解要领 · 循序练习"), 11, false, QColor(theme::mutedText));
    motto->setContentsMargins(12, 0, 8, 0);
    layout->addWidget(motto);

    // Both signals can change what there is to show, so they lead to the same choice. It is made
    // once directly below too, for the model as it starts out.
    connect(m_model, &HistoryModel::rowsInserted, this, &HistorySidebar::showEmptyText);
    connect(m_model, &HistoryModel::modelReset, this, &HistorySidebar::showEmptyText);
    showEmptyText();

    // "今天" becomes "昨天" at Beijing midnight, also in a window left open overnight.
    // A look at the clock each minute rather than one long wait: timers stand still
    // while the computer sleeps.
    m_shownDay = historyDates::beijingDay(QDateTime::currentMSecsSinceEpoch());
    m_clockTick->setInterval(60 * 1000);
    connect(m_clockTick, &QTimer::timeout, this, [this] {
        const qint64 today = historyDates::beijingDay(QDateTime::currentMSecsSinceEpoch());
        // Comparing days keeps the refresh to once per change, and a clock set back to an earlier
        // day counts as a change too.
        if (today != m_shownDay) {
            m_shownDay = today;
            m_model->refreshTimes();
        }
    });
    m_clockTick->start();

    // Fifty turns per idle moment: a long history is searchable at once
    // without a pause when the page opens or at the first keystroke.
    m_prepare->setInterval(0);
    connect(m_prepare, &QTimer::timeout, this, [this] {
        // A timer with interval 0 would keep the event loop busy without end, so it stops itself
        // once all is folded; setTurns and appendTurn start it again.
        if (!m_model->prepareSearch(50))
            m_prepare->stop();
    });
}

void HistorySidebar::focusSearch()
{
    m_search->setFocus(Qt::ShortcutFocusReason);
    m_search->selectAll();
}

void HistorySidebar::search(const QString &query)
{
    // The filter has to be set first, as the terms and the row looked up below depend on it.
    m_model->setFilter(query);
    Q_EMIT termsChanged(m_model->terms());
    // A chosen turn that has no row among the matches gives an invalid index, and the list then
    // stays where it is.
    if (const std::optional<int> selected = m_model->selectedTurn()) {
        if (const QModelIndex index = m_model->indexOfTurn(*selected); index.isValid())
            m_list->scrollTo(index);
    }
}

void HistorySidebar::setTurns(const std::vector<StudyTurn> &turns)
{
    m_model->setTurns(turns);
    // New turns need folding too, and the timer has stopped itself if the earlier ones were done.
    m_prepare->start();
}

void HistorySidebar::appendTurn(const StudyTurn &turn)
{
    m_model->appendTurn(turn);
    m_prepare->start();
}

void HistorySidebar::setSelectedTurn(std::optional<int> turnIndex)
{
    m_model->setSelectedTurn(turnIndex);
    if (const QModelIndex index = turnIndex ? m_model->indexOfTurn(*turnIndex) : QModelIndex();
        index.isValid())
        m_list->scrollTo(index);
}

void HistorySidebar::setBusy(bool busy)
{
    // Disabling the list also makes the delegate grey the titles and drop the hover look. The
    // search field stays usable.
    m_list->setEnabled(!busy);
    m_newTopic->setEnabled(!busy);
}

void HistorySidebar::showEmptyText()
{
    // Exactly one of the three widgets is visible: no turns shows the first text, 5 turns with 0
    // rows the second, and 5 turns with 2 rows the list.
    const bool none = m_model->turnCount() == 0;
    const bool noMatch = !none && m_model->rowCount() == 0;
    m_empty->setVisible(none);
    m_noMatch->setVisible(noMatch);
    m_list->setVisible(!none && !noMatch);
}
