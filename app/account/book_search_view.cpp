/*
 * Shows a running search in two widgets, a bar with the field and its buttons and a list of hits,
 * both of which redraw from the BookSearch they share. The bar does not start a search itself: it
 * emits the text and leaves it to its owner to supply the document. Moves within the hits go
 * straight to the search, whose signals then bring both widgets up to date. The list mutes its own
 * signals while it follows, so that only a reader's choice travels back.
 */
#include "app/account/book_search_view.h"

#include "app/account/book_search.h"
#include "app/ui/answer_buttons.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

// The search is held by reference and must outlive the bar. The child widgets are made without a
// parent; the row layout adopts them below.
BookSearchBar::BookSearchBar(BookSearch &search, QWidget *parent)
    : QWidget(parent)
    , m_search(search)
    , m_field(new QLineEdit)
    , m_count(makeLabel(QString(), 11, false, QColor(theme::mutedText)))
    , m_previous(textButton(QStringLiteral("上一处")))
    , m_next(textButton(QStringLiteral("下一处")))
{
    setObjectName(QStringLiteral("book-search-bar"));
    // A plain QWidget subclass does not paint a style sheet's background without this.
    setAttribute(Qt::WA_StyledBackground);
    theme::setSheet(*this,
        QStringLiteral("QWidget#book-search-bar { background: white; border-bottom: 1px solid %1; }"
                       "QLineEdit#book-search { padding: 5px 12px; border-radius: 12px; }")
            .arg(theme::outline.name()));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_field->setObjectName(QStringLiteral("book-search"));
    m_field->setPlaceholderText(QStringLiteral("在本书中搜索，按回车查找"));
    m_field->setAccessibleName(QStringLiteral("在本书中搜索"));
    m_field->setClearButtonEnabled(true);
    m_field->setMaximumWidth(360);
    // Lets the bar see Enter before the field does, with the Shift state that tells forward from
    // back.
    m_field->installEventFilter(this);
    m_count->setObjectName(QStringLiteral("book-search-count"));
    m_count->setWordWrap(false);
    m_previous->setObjectName(QStringLiteral("book-search-previous"));
    m_next->setObjectName(QStringLiteral("book-search-next"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 6, 24, 6);
    row->setSpacing(8);
    row->addWidget(m_field, 1);
    row->addWidget(m_count);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addStretch(1);

    connect(m_previous, &QPushButton::clicked, &m_search, &BookSearch::previous);
    connect(m_next, &QPushButton::clicked, &m_search, &BookSearch::next);
    // A cleared field stops the search at once; other texts wait for Enter.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The second test skips the request when no search is set, as when a text that was never
        // searched is deleted.
        if (text.trimmed().isEmpty() && !m_search.text().isEmpty())
            Q_EMIT searchRequested(QString());
    });
    connect(&m_search, &BookSearch::hitsChanged, this, &BookSearchBar::_follow);
    connect(&m_search, &BookSearch::currentChanged, this, &BookSearchBar::_follow);
    // Sets the opening state: no count and both buttons disabled.
    _follow();
}

bool BookSearchBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Return is the main key, Enter the one on the number pad.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            _enter(key->modifiers() & Qt::ShiftModifier);
            // The key ends here, so the field does not handle it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BookSearchBar::_enter(bool back)
{
    const QString text = m_field->text().trimmed();
    // Both sides are trimmed, since the search keeps its text trimmed; otherwise a trailing space
    // would restart the same search instead of moving on. A blank field asks for the search to
    // stop.
    if (text.isEmpty() || text != m_search.text()) {
        Q_EMIT searchRequested(text);
        return;
    }
    back ? m_search.previous() : m_search.next();
}

void BookSearchBar::_follow()
{
    m_count->setText(searchCountText(m_search));
    // With a single hit, next and previous would lead back to it.
    const bool moves = m_search.hits().size() > 1;
    m_previous->setEnabled(moves);
    m_next->setEnabled(moves);
}

BookHitList::BookHitList(BookSearch &search, QWidget *parent)
    : QListWidget(parent)
    , m_search(search)
{
    setObjectName(QStringLiteral("book-hits"));
    setAccessibleName(QStringLiteral("搜索结果"));
    setFixedWidth(280);
    setFrameShape(QFrame::NoFrame);
    theme::setSheet(*this,
        QStringLiteral("QListWidget#book-hits { background: white; border-left: 1px solid %1; }"
                       "QListWidget#book-hits::item { padding: 6px 10px; border-bottom: 1px solid %2; }"
                       "QListWidget#book-hits::item:selected { color: white; background: #28776B; }")
            .arg(theme::outline.name(), theme::divider.name()));
    setWordWrap(true);
    // Long lines wrap; the list only ever scrolls down.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    setVisible(false);
    connect(&m_search, &BookSearch::hitsChanged, this, &BookHitList::_followHits);
    connect(&m_search, &BookSearch::currentChanged, this, &BookHitList::_followCurrent);
    // Closes the circle from list to search. A row of -1, sent when nothing is current, is ignored
    // by choose().
    connect(this, &QListWidget::currentRowChanged, &m_search, &BookSearch::choose);
}

// Hits only grow while one search runs; a new search starts from none.
void BookHitList::_followHits()
{
    // Clearing and filling can change the current row, which would reach choose() as if the reader
    // had picked it. Only this widget's signals are held back; its model still updates the
    // display.
    const QSignalBlocker quiet(this);
    const auto &hits = m_search.hits();
    // Fewer hits than rows means that the old hits were dropped. BookSearch::clear() signals with
    // none left before new ones arrive, so rows of two searches do not mix.
    if (int(hits.size()) < count())
        clear();
    // Only the new rows are added: with 5 rows and 8 hits, those at 5, 6 and 7.
    for (int index = count(); index < int(hits.size()); ++index)
        addItem(hitEntryText(hits[std::size_t(index)]));
    setVisible(!hits.empty());
    _followCurrent();
}

void BookHitList::_followCurrent()
{
    const QSignalBlocker quiet(this);
    // A current index of -1 leaves no row chosen, and currentItem() is then null.
    setCurrentRow(m_search.current());
    if (QListWidgetItem *chosen = currentItem())
        scrollToItem(chosen);
}
