#include "app/teaching/study_page/history_sidebar.h"

#include "app/teaching/study_page/answer_icons.h"
#include "app/teaching/study_page/history_model.h"
#include "app/ui/answer_buttons.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

constexpr int padding = 10;
constexpr int gap = 4;
constexpr QMargins cardMargins(6, 2, 6, 2); // between neighbouring cards

// An entry: the title in at most two lines, elided, and the answer kind below.
class HistoryDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        const QFontMetrics title(titleFont(option.font));
        const QFontMetrics subtitle(subtitleFont(option.font));
        const int text = 2 * title.lineSpacing() + gap + subtitle.lineSpacing();
        return { option.rect.width(), cardMargins.top() + 2 * padding + text + cardMargins.bottom() };
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect card = option.rect.marginsRemoved(cardMargins);
        const bool enabled = option.state & QStyle::State_Enabled;
        if (index.data(HistoryModel::SelectedRole).toBool())
            fillCard(painter, card, Qt::white);
        else if (enabled && (option.state & QStyle::State_MouseOver))
            fillCard(painter, card, QColor(255, 255, 255, 120));

        const QRect text = card.adjusted(padding, padding, -padding, -padding);
        const QFont titleFace = titleFont(option.font);
        painter->setFont(titleFace);
        painter->setPen(enabled ? QColor(viewColour::text) : QColor(theme::mutedText));
        const int titleBottom = drawTitle(painter, titleFace, text, index.data(Qt::DisplayRole).toString());

        painter->setFont(subtitleFont(option.font));
        painter->setPen(QColor(theme::mutedText));
        const QRect below(text.left(), titleBottom + gap, text.width(), painter->fontMetrics().lineSpacing());
        painter->drawText(below, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
            painter->fontMetrics().elidedText(
                index.data(HistoryModel::SubtitleRole).toString(), Qt::ElideRight, text.width()));
        painter->restore();
    }

private:
    static QFont titleFont(QFont font)
    {
        font.setBold(true);
        return font;
    }

    static QFont subtitleFont(QFont font)
    {
        font.setPointSizeF(font.pointSizeF() * 0.85);
        return font;
    }

    static void fillCard(QPainter *painter, const QRect &card, const QColor &colour)
    {
        QPainterPath path;
        path.addRoundedRect(card, 10, 10);
        painter->fillPath(path, colour);
    }

    // Two lines at most; the second is elided when the title goes on. Returns the bottom used.
    static int drawTitle(QPainter *painter, const QFont &font, const QRect &rect, const QString &title)
    {
        const QFontMetrics metrics(font);
        QTextLayout layout(title, font);
        QTextOption wrap;
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(wrap);
        layout.beginLayout();
        for (int lineNumber = 0; lineNumber < 2; ++lineNumber) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(rect.width());
            line.setPosition(QPointF(0, lineNumber * metrics.lineSpacing()));
        }
        layout.endLayout();

        const QPointF origin = rect.topLeft();
        for (int lineNumber = 0; lineNumber < layout.lineCount(); ++lineNumber) {
            const QTextLine line = layout.lineAt(lineNumber);
            if (lineNumber == 1 && line.textStart() + line.textLength() < title.size()) {
                const QString rest = title.mid(line.textStart());
                painter->drawText(origin + QPointF(0, line.y() + metrics.ascent()),
                    metrics.elidedText(rest, Qt::ElideRight, rect.width()));
            } else {
                line.draw(painter, origin);
            }
        }
        return rect.top() + layout.lineCount() * metrics.lineSpacing();
    }
};

} // namespace

HistorySidebar::HistorySidebar(QWidget *parent)
    : QWidget(parent)
    , m_model(new HistoryModel(this))
    , m_list(new QListView)
    , m_empty(makeLabel(
          QStringLiteral("完成一次讲解后，\n在这里继续复习。"), 11, false, QColor(theme::mutedText)))
{
    setObjectName(QStringLiteral("history"));
    setFixedWidth(sidebarWidth);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("HistorySidebar { background: %1; }").arg(QColor(viewColour::paleGreen).name()));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 18, 10, 12);
    layout->setSpacing(10);
    QLabel *heading = makeLabel(QStringLiteral("学习足迹"), 13, true);
    heading->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(heading);

    m_list->setObjectName(QStringLiteral("history-list"));
    m_list->setAccessibleName(QStringLiteral("学习足迹"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new HistoryDelegate(m_list));
    m_list->setUniformItemSizes(true); // fixed-height entries: no measuring of every title
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->viewport()->setAutoFillBackground(false);
    const auto choose = [this](const QModelIndex &index) {
        Q_EMIT turnSelected(index.data(HistoryModel::TurnIndexRole).toInt());
    };
    connect(m_list, &QListView::clicked, this, choose);
    connect(m_list, &QListView::activated, this, choose);
    layout->addWidget(m_list, 1);

    m_empty->setObjectName(QStringLiteral("history-empty"));
    m_empty->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(m_empty);
    layout->addStretch(0);

    QPushButton *references
        = textButton(QStringLiteral("参考资料"), answerIcon(AnswerIcon::book, QColor(theme::seed)));
    references->setObjectName(QStringLiteral("sidebar-references"));
    connect(references, &QPushButton::clicked, this, &HistorySidebar::referencesRequested);
    layout->addWidget(references, 0, Qt::AlignLeft);
    QLabel *motto = makeLabel(QStringLiteral("理解要领 · 循序练习"), 11, false, QColor(theme::mutedText));
    motto->setContentsMargins(12, 0, 8, 0);
    layout->addWidget(motto);

    connect(m_model, &HistoryModel::rowsInserted, this, &HistorySidebar::showEmptyText);
    connect(m_model, &HistoryModel::modelReset, this, &HistorySidebar::showEmptyText);
    showEmptyText();
}

void HistorySidebar::setTurns(const std::vector<StudyTurn> &turns)
{
    m_model->setTurns(turns);
}

void HistorySidebar::appendTurn(const StudyTurn &turn)
{
    m_model->appendTurn(turn);
}

void HistorySidebar::setSelectedTurn(std::optional<int> turnIndex)
{
    m_model->setSelectedTurn(turnIndex);
    if (turnIndex)
        m_list->scrollTo(m_model->indexOfTurn(*turnIndex));
}

void HistorySidebar::setBusy(bool busy)
{
    m_list->setEnabled(!busy);
}

void HistorySidebar::showEmptyText()
{
    const bool empty = m_model->rowCount() == 0;
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
}
