/*
 * Places one history sidebar in two ways: beside the answers from sidebarMinimumWidth up, and in a
 * drawer behind a header button below that. Both ways use the same widget, so code that shows or
 * hides the sidebar first has to consider whether the drawer is open. The search and new topic
 * shortcuts and the ask-again button are set up here too, and act through the page.
 */
#include "app/teaching/study_page/study_page_view.h"

#include "app/teaching/study_page/composer.h"
#include "app/teaching/study_page/header_bar.h"
#include "app/teaching/study_page/history_drawer.h"
#include "app/teaching/study_page/history_icons.h"
#include "app/teaching/study_page/history_sidebar.h"
#include "app/teaching/study_page/lesson_view.h"
#include "app/teaching/study_page/notice_box.h"
#include "app/teaching/study_page/quick_view.h"
#include "app/teaching/study_page/study_page.h"
#include "app/ui/answer_buttons.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

void StudyPageView::addHistoryTools()
{
    m_drawer = new HistoryDrawer(*m_sidebar, *m_sidebar->parentWidget());
    // The window may have been resized while the drawer was open, so the current width decides: at
    // 899 the sidebar is hidden, at 900 it stays.
    connect(m_drawer, &HistoryDrawer::closed, this,
        [this] { m_sidebar->setVisible(width() >= sidebarMinimumWidth); });

    m_historyButton = new QToolButton;
    m_historyButton->setObjectName(QStringLiteral("open-history"));
    m_historyButton->setIcon(historyIcon(HistoryIcon::history, QColor(theme::darkGreen)));
    m_historyButton->setIconSize(QSize(22, 22));
    m_historyButton->setFixedSize(40, 40);
    m_historyButton->setToolTip(QStringLiteral("学习足迹"));
    m_historyButton->setAccessibleName(QStringLiteral("打开学习足迹"));
    m_historyButton->setAutoRaise(true);
    m_historyButton->setCursor(Qt::PointingHandCursor);
    connect(m_historyButton, &QToolButton::clicked, this, [this] {
        if (m_drawer->isOpen())
            m_drawer->close();
        else
            m_drawer->open();
    });
    // Index 0 puts it before the floating and update buttons, although those were added earlier.
    m_header->actionPlace()->insertWidget(0, m_historyButton);

    m_askAgain
        = textButton(QStringLiteral("重新提问"), historyIcon(HistoryIcon::askAgain, QColor(theme::seed)));
    m_askAgain->setObjectName(QStringLiteral("ask-again"));
    m_askAgain->setVisible(false);
    m_notice->addAction(m_askAgain);

    StudyPage *page = m_page.get();
    connect(m_askAgain, &QPushButton::clicked, page, [page] { page->askAgain(); });
    connect(m_sidebar, &HistorySidebar::newTopicRequested, page, [this] { startNewTopic(); });
    // The opened answer shows where it holds what the history was searched for.
    connect(m_sidebar, &HistorySidebar::termsChanged, this, [this](const QStringList &terms) {
        // Both views get the terms, since either may show the next answer.
        m_quick->markTerms(terms);
        m_lesson->markTerms(terms);
    });
    // A turn chosen in the drawer is shown at once, in the room the drawer took.
    connect(m_sidebar, &HistorySidebar::turnSelected, page, [this] { m_drawer->close(); });

    // On the page's content only: they rest while floating mode hides it.
    auto *find = new QShortcut(QKeySequence::Find, m_content);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, page, [this] { findInHistory(); });
    auto *newTopic = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), m_content);
    newTopic->setContext(Qt::WidgetWithChildrenShortcut);
    connect(newTopic, &QShortcut::activated, page, [this] { startNewTopic(); });
}

// Wide enough: the sidebar beside the answers. Narrower: only the button for the drawer.
void StudyPageView::placeHistory(int width)
{
    // At 1000 the drawer closes, the sidebar shows and the button goes. At 800 with the drawer
    // open the sidebar is left alone, because hiding it would empty the drawer. The close has to
    // come first, so that the check below then lets the sidebar show.
    const bool wide = width >= sidebarMinimumWidth;
    if (wide)
        m_drawer->close();
    if (!m_drawer->isOpen())
        m_sidebar->setVisible(wide);
    m_historyButton->setVisible(!wide);
}

void StudyPageView::startNewTopic()
{
    // newTopic() also refuses while busy, but silently; without this check the drawer would close
    // and the focus would move although the topic stayed.
    if (m_page->busy())
        return;
    m_page->newTopic();
    m_drawer->close();
    m_composer->focusQuestion();
}

void StudyPageView::findInHistory()
{
    // The search field is part of the sidebar, which has to be on screen before it can take the
    // focus.
    if (width() < sidebarMinimumWidth)
        m_drawer->open();
    m_sidebar->focusSearch();
}

void StudyPageView::renderAskAgain()
{
    // While a question is running the button can stay visible but greyed, as askAgain() would do
    // nothing then.
    m_askAgain->setVisible(m_page->canAskAgain());
    m_askAgain->setEnabled(!m_page->busy());
}
