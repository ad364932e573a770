#pragma once

#include "app/data/models.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class AnswerTextSize;
class Composer;
class HeaderBar;
class HistoryDrawer;
class HistorySidebar;
class LessonView;
class NoticeBox;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QStackedWidget;
class QVBoxLayout;
class QuickView;
class ReadButton;
class ShareControls;
class StudyPage;
class ThreadView;
class VoiceControls;
class WelcomeView;

// The study page on screen: update banner place, header, history sidebar, notice,
// answer area, composer and footer. It renders from the page's signals and hands
// every action to the page's operations; it owns the page, so closing the view
// disposes it.
class StudyPageView final : public QWidget {
    Q_OBJECT
public:
    // Narrower than this, the history sidebar is left out.
    static constexpr int sidebarMinimumWidth = 900;

    explicit StudyPageView(std::unique_ptr<StudyPage> page, QWidget *parent = nullptr);
    ~StudyPageView() override;

    [[nodiscard]] StudyPage &page() const { return *m_page; }

    // Places for the voice, floating and update parts.
    [[nodiscard]] QVBoxLayout *bannerPlace() const { return m_bannerPlace; }
    [[nodiscard]] HeaderBar *header() const { return m_header; }
    [[nodiscard]] AnswerTextSize &textSize() const { return *m_textSize; }
    [[nodiscard]] Composer *composer() const { return m_composer; }
    [[nodiscard]] QuickView *quickView() const { return m_quick; }
    [[nodiscard]] LessonView *lessonView() const { return m_lesson; }
    // The current topic's turns around the answer area.
    [[nodiscard]] ThreadView *thread() const { return m_thread; }
    // Narrower than sidebarMinimumWidth: the history as a drawer over the answer area.
    [[nodiscard]] HistoryDrawer *historyDrawer() const { return m_drawer; }
    // Shown instead of the page's content while floating mode is active.
    [[nodiscard]] QWidget *floatingPlace() const { return m_floatingPlace; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *mainArea();
    void connectPage();
    void connectViews();
    void render();
    void renderHistory();
    void renderAnswer();
    void syncQuizAnswer();
    void openReferences();
    void addVoiceControls();
    void addFloatingButton();
    void renderFloating();
    // The history's search, new topic, drawer and asking again (study_page_view_history.cpp).
    void addHistoryTools();
    void placeHistory(int width);
    void startNewTopic();
    void findInHistory();
    void renderAskAgain();
    // The thread's cards and its asking over (study_page_view_thread.cpp).
    void connectThread(ShareControls &share);

    std::unique_ptr<StudyPage> m_page;
    QStackedLayout *m_stack;
    QWidget *m_content;
    QWidget *m_floatingPlace;
    QVBoxLayout *m_bannerPlace;
    HeaderBar *m_header;
    AnswerTextSize *m_textSize = nullptr;
    HistorySidebar *m_sidebar;
    NoticeBox *m_notice;
    QWidget *m_noticePlace = nullptr;
    QStackedWidget *m_answers;
    WelcomeView *m_welcome;
    QuickView *m_quick;
    LessonView *m_lesson;
    ThreadView *m_thread = nullptr;
    Composer *m_composer;
    // Only on a page with a voice controller.
    VoiceControls *m_voiceControls = nullptr;
    QList<ReadButton *> m_readButtons;
    QToolButton *m_floatingButton = nullptr; // only on a page that can float
    QPointer<QWidget> m_floatingSurface; // floating mode ends it
    HistoryDrawer *m_drawer = nullptr;
    QToolButton *m_historyButton = nullptr; // opens the drawer; only in a narrow window
    QPushButton *m_askAgain = nullptr; // in the notice after a stop or a failure

    // What the views show now, so a render redraws only what changed.
    std::size_t m_historyShown = 0;
    std::optional<int> m_selectionShown;
    AnswerPointer m_quickShown; // none while the quick view is live
    AnswerPointer m_lessonShown;
    bool m_started = false;
};
