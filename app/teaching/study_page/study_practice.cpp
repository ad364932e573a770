/*
 * Puts one practice offer into the button row of the quick view and one into that of the lesson
 * view. Both get the same log, with a key of their own, and both follow the page's current turn.
 */
#include "app/teaching/study_page/study_practice.h"

#include "app/practice/practice_offer.h"
#include "app/teaching/answer_markdown.h"
#include "app/teaching/study_page/lesson_view.h"
#include "app/teaching/study_page/quick_view.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "app/teaching/study_page/study_voice.h"
#include "app/voice/voice_service.h"

#include <QHBoxLayout>
#include <QPushButton>

void addPractice(StudyPageView &view, PracticeLog &log)
{
    const std::pair<QWidget *, QString> places[] { { view.quickView()->readButtonSlot(),
                                                       QStringLiteral("quick") },
        { view.lessonView()->readButtonSlot(), QStringLiteral("lesson") } };
    StudyPage &page = view.page();
    // Looked up on each call, so a change of output device is picked up. Without a controller or a
    // selected device the id is an empty string.
    const auto speaker = [&page] {
        const VoiceController *voice = page.voice().controller();
        return voice && voice->selectedOutputDevice() ? voice->selectedOutputDevice()->id : QString();
    };
    for (const auto &[place, key] : places) {
        auto *offer = new PracticeOffer(log, key, speaker);
        auto *layout = static_cast<QHBoxLayout *>(place->layout());
        // Before the row's closing stretch, after the sharing buttons.
        layout->insertWidget(layout->count() - 1, offer->button(), 0, Qt::AlignLeft);
        const auto follow = [offer, &page] {
            const StudyTurn *turn = page.current();
            offer->setAnswer(turn ? answerMarkdown(*turn) : QString());
        };
        // The offer is the connection's context, so the connection ends with it.
        QObject::connect(&page, &StudyPage::changed, offer, follow);
        // The signal only tells of later changes; this call covers the turn already current.
        follow();
    }
}
