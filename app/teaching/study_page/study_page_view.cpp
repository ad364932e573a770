/*
 * Builds the study page's widgets around a page the view owns, then keeps them in step with it.
 * The page's signals come in through connectPage() and lead to render(), or to a narrower update
 * for streamed text and the input fields; the widgets' signals go out through connectViews() to
 * the page's operations, whose changes come back as signals. The constructor's order matters:
 * widgets first, then the optional controls and connections, then the history tools, and only then
 * the first render, which uses nearly all of them. The m_...Shown members remember what is on
 * screen, so repeated renders leave unchanged answers and history rows alone.
 */
#include "app/teaching/study_page/study_page_view.h"

#include "app/core/build_settings.h"
#include "app/teaching/study_page/answer_announcer.h"
#include "app/teaching/study_page/answer_text_size.h"
#include "app/teaching/study_page/composer.h"
#include "app/teaching/study_page/header_bar.h"
#include "app/teaching/study_page/history_sidebar.h"
#include "app/teaching/study_page/lesson_view.h"
#include "app/teaching/study_page/notice_box.h"
#include "app/teaching/study_page/quick_view.h"
#include "app/teaching/study_page/read_button.h"
#include "app/teaching/study_page/references_dialog.h"
#include "app/teaching/study_page/share_controls.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/thread/thread_view.h"
#include "app/teaching/study_page/voice_controls.h"
#include "app/teaching/study_page/welcome_view.h"
#include "app/ui/page_icons.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"
#include "app/update/update_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The bar is returned without a parent; the content layout it is added to takes it over.
QWidget *footer()
{
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("footer"));
    // The #footer selector keeps the background and border on the bar itself; a bare rule would
    // also reach the labels inside it.
    theme::setSheet(*bar, QStringLiteral("#footer { background: white; border-top: 1px solid #E1E8E4; }"));
    QLabel *badge = makeLabel(QStringLiteral("v") + buildSettings::appVersion(), 11, false, Qt::white);
    badge->setObjectName(QStringLiteral("version-badge"));
    badge->setWordWrap(false);
    theme::setSheet(*badge, QStringLiteral("background: #203E3A; border-radius: 4px; padding: 2px 8px;"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(24, 6, 24, 6);
    // The stretch of 1 gives the text all spare width, which pushes the version badge to the right
    // edge.
    layout->addWidget(makeLabel(QStringLiteral("用于学习辅助，实际手法请在专业老师指导下练习。"), 11, false,
                          QColor(theme::mutedText)),
        1);
    layout->addWidget(badge);
    return bar;
}

} // namespace

// Apart from the stacked layout, which is installed on this widget at once, the parts start
// without a parent and get one when they are added to a layout or container. The pointers set to
// null in the class are filled by mainArea(), addVoiceControls(), addFloatingButton() and
// addHistoryTools().
StudyPageView::StudyPageView(std::unique_ptr<StudyPage> page, QWidget *parent)
    : QWidget(parent)
    , m_page(std::move(page))
    , m_stack(new QStackedLayout(this))
    , m_content(new QWidget)
    , m_floatingPlace(new QWidget)
    , m_bannerPlace(new QVBoxLayout)
    , m_header(new HeaderBar)
    , m_sidebar(new HistorySidebar)
    , m_notice(new NoticeBox)
    , m_answers(new QStackedWidget)
    , m_welcome(new WelcomeView)
    , m_quick(new QuickView)
    , m_lesson(new LessonView)
    , m_composer(new Composer)
{
    setObjectName(QStringLiteral("study-page"));
    // The floating place gets its layout now because renderFloating() adds the surface through
    // layout(), which would otherwise be null.
    m_floatingPlace->setObjectName(QStringLiteral("floating-place"));
    (new QVBoxLayout(m_floatingPlace))->setContentsMargins(0, 0, 0, 0);

    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bannerPlace->setSpacing(0);
    layout->addLayout(m_bannerPlace);
    layout->addWidget(m_header);
    layout->addWidget(mainArea(), 1);
    layout->addWidget(footer());
    m_stack->addWidget(m_content);
    m_stack->addWidget(m_floatingPlace);

    // Turns the page already holds go in as one list, and their count is noted. Without that count
    // the first renderHistory() would append the same turns a second time.
    m_sidebar->setTurns(m_page->turns());
    m_historyShown = m_page->turns().size();
    m_selectionShown = m_page->selectedIndex();
    m_sidebar->setSelectedTurn(m_selectionShown);
    addVoiceControls();
    addFloatingButton();
    // The update notice at the top and the update button after the floating button;
    // they work once the app puts the page in an update host.
    m_bannerPlace->addWidget(new UpdateNotice);
    m_header->actionPlace()->addWidget(new UpdateButton);
    // Needs m_thread, so it has to follow mainArea().
    connectThread(*addShareControls(*this));
    connectPage();
    connectViews();
    new AnswerAnnouncer(*m_page, *m_answers);
    // Has to come before both calls below: render() reaches m_askAgain, and placeHistory() reaches
    // m_drawer and m_historyButton, without checking for null.
    addHistoryTools();
    render();
    placeHistory(width());
}

// The page goes first (it is a member), so nothing it does on disposal reaches a widget.
StudyPageView::~StudyPageView() = default;

// Called once, from the constructor. Besides returning the area it sets m_textSize, m_noticePlace
// and m_thread, which later steps rely on.
QWidget *StudyPageView::mainArea()
{
    m_sidebar->setFixedWidth(HistorySidebar::sidebarWidth);
    m_answers->addWidget(m_welcome);
    m_answers->addWidget(m_quick);
    m_answers->addWidget(m_lesson);
    m_textSize = new AnswerTextSize(m_page->store(), *this, *m_answers);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The notice's place comes and goes with it: an empty margin would clip the answer below the header.
    m_noticePlace = new QWidget;
    auto *noticeRow = new QHBoxLayout(m_noticePlace);
    noticeRow->setContentsMargins(24, 12, 24, 0);
    noticeRow->addWidget(m_notice);
    m_noticePlace->setVisible(false);
    column->addWidget(m_noticePlace);
    // The answer stack is handed to the thread view instead of being added to the column here; the
    // column holds only the thread, which takes the spare height.
    m_thread = new ThreadView(*m_page, *m_answers);
    column->addWidget(m_thread, 1);
    column->addWidget(m_composer);

    auto *area = new QWidget;
    auto *layout = new QHBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // This also makes the area the sidebar's parent, which addHistoryTools() later passes to the
    // drawer.
    layout->addWidget(m_sidebar);
    layout->addLayout(column, 1);
    return area;
}

void StudyPageView::connectPage()
{
    StudyPage *page = m_page.get();
    connect(page, &StudyPage::changed, this, &StudyPageView::render);
    // Once per delta: the quick view itself draws at most once per frame.
    connect(page, &StudyPage::streamTextChanged, this, &StudyPageView::renderAnswer);
    // Typing and dictation touch only the question field, so a full render is not needed for them.
    connect(page, &StudyPage::questionInputChanged, this,
        [this] { m_composer->setQuestion(m_page->questionInput()); });
    connect(page, &StudyPage::quizAnswerInputChanged, this, &StudyPageView::syncQuizAnswer);
}

// The page is the context of every connection: once it is gone, nothing calls it.
void StudyPageView::connectViews()
{
    StudyPage *page = m_page.get();
    connect(m_header, &HeaderBar::referencesRequested, page, [this] { openReferences(); });
    connect(m_header, &HeaderBar::settingsRequested, page, [page] { page->settings(); });
    connect(m_sidebar, &HistorySidebar::referencesRequested, page, [this] { openReferences(); });
    connect(m_sidebar, &HistorySidebar::turnSelected, page, &StudyPage::select);

    connect(m_composer, &Composer::responseChosen, page,
        [page](const QString &mode) { page->chooseResponse(mode); });
    connect(m_composer, &Composer::teachingModeChosen, page, &StudyPage::setTeachingMode);
    connect(m_composer, &Composer::questionEdited, page, &StudyPage::setQuestionInput);
    // No text is passed along: the edits have already reached the page through questionEdited.
    connect(m_composer, &Composer::sendRequested, page, [page] { page->send(); });
    connect(m_composer, &Composer::stopRequested, page, &StudyPage::cancel);

    connect(m_welcome, &WelcomeView::entryChosen, page, &StudyPage::useSuggestion);
    // Asks the shown turn's question again in the same teaching mode, but for a thought-out answer
    // whatever the composer has chosen. With no turn selected the request is dropped.
    connect(m_quick, &QuickView::checkWithThoughtRequested, page, [page] {
        if (const StudyTurn *turn = page->current())
            page->send(turn->question, turn->mode, responseMode::thought);
    });
    // The learner's quiz answer goes out as a message of its own in feedback mode, whatever
    // teaching mode the composer shows.
    connect(m_lesson, &LessonView::feedbackRequested, page,
        [page](const QString &text) { page->send(text, teachingMode::feedback); });
    connect(m_lesson, &LessonView::referenceAnswerToggled, page, &StudyPage::setShowAnswer);
    connect(m_lesson, &LessonView::quizAnswerChanged, page, &StudyPage::setQuizAnswerInput);
    connect(m_lesson, &LessonView::readBookRequested, page,
        [page](const QString &bookId, int bookPage, const QString &passage) {
            page->readBook(bookId, bookPage, passage);
        });
}

void StudyPageView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget is shown again after being hidden or minimised, so the flag keeps loading, focusing
    // and the jump into floating mode to the first time. It is set before start() so that nothing
    // started here can run this block twice. enterFloating() waits for the voice preferences
    // itself, so it may be queued while they are still loading.
    if (!m_started) {
        m_started = true;
        m_composer->focusQuestion(); // the learner came to ask
        m_page->start(); // runs on by itself; the page renders what it loads
        // Once the first frame is on screen.
        if (m_page->startFloating())
            QTimer::singleShot(0, m_page.get(), [page = m_page.get()] { page->enterFloating(); });
    }
}

void StudyPageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeHistory(event->size().width());
}

// Copies the page's whole state to the widgets. It runs on each changed signal, so what it calls
// has to be cheap and harmless to repeat. Controls that exist only on some pages are checked for
// null first.
void StudyPageView::render()
{
    const StudyPage &page = *m_page;
    const bool busy = page.busy();
    renderFloating();
    m_header->setReady(page.config().ready());
    m_header->setBusy(busy);
    // Matches the conditions under which enterFloating() would return without doing anything, so
    // the button does not invite a useless click.
    if (m_floatingButton)
        m_floatingButton->setEnabled(!busy && !page.enteringFloating());
    m_notice->setNotice(page.notice());
    m_noticePlace->setVisible(!page.notice().isEmpty());
    m_composer->setResponseMode(page.responseMode());
    m_composer->setTeachingMode(page.teachingMode());
    m_composer->setBusy(busy);
    m_composer->setCapturing(page.voice().capturing());
    m_composer->setProgressText(page.progressText());
    m_composer->setQuestion(page.questionInput());
    if (m_voiceControls)
        m_voiceControls->render();
    for (ReadButton *button : m_readButtons)
        button->render();
    m_welcome->setBusy(busy);
    m_quick->setBusy(busy);
    m_lesson->setBusy(busy);
    m_sidebar->setBusy(busy);
    renderAskAgain();
    renderHistory();
    renderAnswer();
}

// Turns are only ever appended (here or by floating mode): new ones are added, nothing is rebuilt.
void StudyPageView::renderHistory()
{
    const std::vector<StudyTurn> &turns = m_page->turns();
    // With 3 turns shown and 5 in the page, the loop appends indexes 3 and 4 and the count becomes
    // 5. The selection is set again after growth even if its index is the same, and otherwise only
    // when it moved.
    const bool grew = turns.size() != m_historyShown;
    for (std::size_t index = m_historyShown; index < turns.size(); ++index)
        m_sidebar->appendTurn(turns[index]);
    m_historyShown = turns.size();
    if (grew || m_selectionShown != m_page->selectedIndex()) {
        m_selectionShown = m_page->selectedIndex();
        m_sidebar->setSelectedTurn(m_selectionShown);
    }
}

// The live stream while it has text, else the selected turn, else the welcome.
void StudyPageView::renderAnswer()
{
    const StudyPage &page = *m_page;
    // Until the first text arrives a busy page keeps showing the selected turn or the welcome, so
    // the answer area does not go blank while waiting.
    const bool live = page.busy() && !page.streamText().isEmpty();
    m_thread->render(live);
    if (live) {
        m_quick->setLiveText(page.streamText());
        // The live text overwrites the quick view, so neither view counts as showing a turn any
        // more. When the stream ends, the finished turn is therefore drawn in full by showTurn().
        m_quickShown.reset();
        m_lessonShown.reset();
        m_answers->setCurrentWidget(m_quick);
        return;
    }
    const StudyTurn *turn = page.current();
    // A view is built afresh whenever it comes back (a lesson opens collapsed at its top);
    // while it stays, further renders keep what the learner opened and where they scrolled.
    const QuickAnswer *quick = turn ? turn->asQuick() : nullptr;
    // Each view forgets its turn as soon as the other kind, or no turn, is shown. Going from quick
    // answer A to a lesson and back to A finds m_quickShown empty, so A is drawn anew.
    if (!turn || !quick)
        m_quickShown.reset();
    if (!turn || quick)
        m_lessonShown.reset();
    if (!turn) {
        m_answers->setCurrentWidget(m_welcome);
    } else if (quick) {
        // The answer is compared, not the index, so a render with the same answer skips showTurn()
        // and the reading position survives.
        if (m_quickShown != turn->lesson) {
            m_quickShown = turn->lesson;
            m_quick->showTurn(turn->question, quick->text);
        }
        m_answers->setCurrentWidget(m_quick);
    } else {
        if (m_lessonShown != turn->lesson) {
            m_lessonShown = turn->lesson;
            m_lesson->showTurn(*turn);
        }
        // Set on each render, after any showTurn(), so switching the reference answer on or off
        // does not rebuild the lesson.
        m_lesson->setReferenceAnswerShown(page.showAnswer());
        syncQuizAnswer();
        m_answers->setCurrentWidget(m_lesson);
    }
}

// The page clears the quiz answer (a new turn, another turn selected); the field follows.
void StudyPageView::syncQuizAnswer()
{
    // Only emptiness is copied from page to field; typed text travels the other way through
    // quizAnswerChanged. Copying more here could overwrite what is being typed. A field that is
    // already empty is left alone.
    if (m_page->quizAnswerInput().isEmpty() && !m_lesson->quizAnswer().isEmpty())
        m_lesson->clearQuizAnswer();
}

void StudyPageView::addVoiceControls()
{
    // Without a controller m_voiceControls stays null and m_readButtons stays empty, and render()
    // copes with both.
    VoiceController *controller = m_page->voice().controller();
    if (!controller)
        return;
    m_voiceControls = new VoiceControls(*m_page, *controller);
    m_composer->voicePlace()->addWidget(m_voiceControls);
    // The quick view and the lesson view each need a read button of their own, as a widget can sit
    // in only one place.
    for (QWidget *slot : { m_quick->readButtonSlot(), m_lesson->readButtonSlot() }) {
        auto *button = new ReadButton(*m_page);
        slot->layout()->addWidget(button);
        slot->layout()->setAlignment(button, Qt::AlignLeft);
        m_readButtons.append(button);
    }
}

void StudyPageView::addFloatingButton()
{
    // Asked once, while the view is built; enterFloating() asks again at the moment of the click.
    if (!m_page->canFloat())
        return;
    m_floatingButton = new QToolButton;
    m_floatingButton->setObjectName(QStringLiteral("enter-floating"));
    m_floatingButton->setIcon(pageIcon(PageIcon::bubble, QColor(theme::seed)));
    m_floatingButton->setIconSize(QSize(22, 22));
    m_floatingButton->setToolTip(QStringLiteral("悬浮球"));
    m_floatingButton->setAccessibleName(QStringLiteral("悬浮球"));
    m_floatingButton->setAutoRaise(true);
    m_floatingButton->setCursor(Qt::PointingHandCursor);
    connect(m_floatingButton, &QToolButton::clicked, m_page.get(),
        [page = m_page.get()] { page->enterFloating(); });
    m_header->actionPlace()->addWidget(m_floatingButton);
}

// While floating mode is active the page shows only the floating assistant.
void StudyPageView::renderFloating()
{
    StudyFloating &floating = m_page->floating();
    // One surface serves one stay in floating mode. The QPointer turns null when floating mode
    // destroys it, so the next stay creates a new one; if createSurface() gives none, the next
    // render tries again.
    if (floating.active() && !m_floatingSurface) {
        // The page owns floating mode, which ends the surface: the page outlives it.
        m_floatingSurface
            = floating.createSurface([page = m_page.get()] { return page->returnFromFloating(); });
        if (m_floatingSurface)
            m_floatingPlace->layout()->addWidget(m_floatingSurface);
    }
    // Leaving needs no call of its own: returnFromFloating() emits changed(), and the render that
    // follows finds floating inactive and brings the content back.
    m_stack->setCurrentWidget(floating.active() ? m_floatingPlace : m_content);
}

// open() returns at once, so the dialog must live on the heap and delete itself on closing. It
// stays open after a book is chosen unless the dialog closes itself.
void StudyPageView::openReferences()
{
    auto *dialog = new ReferencesDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &ReferencesDialog::bookChosen, m_page.get(),
        [page = m_page.get()](const QString &bookId, int bookPage) { page->readBook(bookId, bookPage); });
    dialog->open();
}
