/*
 * Writes a review file with questions due around a fixed evening, then shoots what reads it: a
 * study page with a quiz and the card dialog, the list of due questions, and the list when none is
 * due. The file must be saved before any book is loaded. Each scene makes its own book on the same
 * folder and passes its own clock, so the date, not the file, decides what is due. A failed wait
 * or a missing card ends the series and is reported through the shooter.
 */
#include "tools/screenshots_review.h"

#include "app/data/storage.h"
#include "app/practice/practice_log.h"
#include "app/teaching/review/card_dialog.h"
#include "app/teaching/review/review_book.h"
#include "app/teaching/review/review_card.h"
#include "app/teaching/review/review_view.h"
#include "app/teaching/review/study_review.h"
#include "app/teaching/study_page/lesson_view.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "tests/support/fake_teaching_service.h"
#include "tests/support/sample_history.h"
#include "tools/demo_study_inputs.h"
#include "tools/screenshot_kit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// 20:00 on 12 March in Beijing.
const QDateTime evening(QDate(2026, 3, 12), QTime(12, 0), Qt::UTC);

// Dates count from 12 March 2026: `daysLate` 2 makes the question due on the 10th and answered on
// the 7th, and -1 makes it due on the 13th and answered on the 10th. The answer's 01:30 UTC is
// 09:30 in Beijing.
ReviewItem item(
    const char *question, const char *answer, const char *feedback, bool correct, int step, int daysLate)
{
    ReviewItem item;
    // Six characters are enough to tell the questions below apart. A new one that begins with the
    // same six would get the same id.
    item.turnId = QString::fromUtf8(question).left(6);
    item.lessonTitle = QStringLiteral("揉法 · 操作要领");
    item.question = QString::fromUtf8(question);
    item.answer = QString::fromUtf8(answer);
    item.correct = correct;
    item.feedback = QString::fromUtf8(feedback);
    item.step = step;
    item.due = QDate(2026, 3, 12).addDays(-daysLate);
    item.answeredAt = QDateTime(item.due.addDays(-3), QTime(1, 30), Qt::UTC);
    return item;
}

// Due now and over the week ahead, after four days reviewed in a row up to yesterday.
ReviewFile dueItems()
{
    // On the 12th three of these are due, one of them two days late; the others follow one, one,
    // three and five days later.
    ReviewFile file { {
        item("揉法操作时每分钟的频率一般是多少？", "一百次左右", "一般每分钟 120～160 次，动作协调而有节律。",
            false, 0, 2),
        item("滚法的着力部位是什么？", "小鱼际掌背侧",
            "小鱼际掌背侧，通过前臂旋转与腕关节屈伸的复合运动着力。", true, 1, 0),
        item("按法操作时用力有什么要求？", "由轻到重", "用力由轻到重，稳而持续，切忌突然暴力按压。", true, 2,
            0),
        item("擦法以什么为度？", "透热", "以透热为度，常配合介质使用。", true, 3, -5), // not due yet
        item("拿法的要领是什么？", "捏而提起", "捏而提起谓之拿，动作缓和而有连贯性。", true, 2, -1),
        item("摩法多用于哪些部位？", "胸腹", "多用于胸腹胁肋部，动作轻柔。", true, 2, -1),
        item("推法的方向有什么要求？", "单向直线", "单方向直线推动，用力平稳。", false, 1, -3),
    } };
    // Four days ending on the 11th, that is the 8th to the 11th.
    file.streak = ReviewStreak { QDate(2026, 3, 11), 4 };
    return file;
}

// "加入复习" under the lesson: two sentences ticked and the front written.
void cardDialogShot(Shooter &shooter, StudyPageView &view)
{
    view.findChild<QPushButton *>(QStringLiteral("lesson-add-review"))->click();
    auto *dialog = view.findChild<CardDialog *>(QStringLiteral("card"));
    if (!dialog)
        throw ShotFailure("加入复习 opened no dialog");
    // click() toggles a box, so this counts on both starting unticked.
    for (const char *key : { "card-sentence-0-1", "card-sentence-0-2" })
        dialog->findChild<QCheckBox *>(QString::fromLatin1(key))->click();
    dialog->findChild<QLineEdit *>(QStringLiteral("card-front"))
        ->setText(QStringLiteral("一指禅推法和滚法各怎样着力？"));
    shooter.shoot(*dialog, "review-5-card-dialog");
    dialog->reject();
}

// Works on a store of its own in the caller's folder, where the review file must already lie. The
// order matters: the book is loaded before the quiz is used, and the quiz is marked only after the
// first shot, so that the two pictures show it before and after.
void studyPageShot(Shooter &shooter, AppState &appState, const QString &folder)
{
    StudyPageInputs inputs
        = demoStudyInputs(std::make_unique<FakeTeachingService>(std::make_shared<FakeTeaching>()),
            { sampleHistory::lessonTurn(1, 0) });
    inputs.store = std::make_shared<LocalStore>(folder);
    StudyPageView view(std::make_unique<StudyPage>(std::move(inputs), appState));
    ReviewBook *book = addReview(
        view, [] { return evening; }, nullptr);
    view.resize(1280, 850);
    // The book is read while events run; without the wait the header's count could be missing from
    // the shot.
    waitUntil([book] { return book->loaded(); }, 5s, "the review file was not read");
    view.page().select(0);
    // Typed before the toggle is clicked, as a learner would answer before looking.
    view.findChild<QTextEdit *>(QStringLiteral("quiz-answer"))->setPlainText(QStringLiteral("小鱼际掌背侧"));
    view.findChild<QPushButton *>(QStringLiteral("quiz-toggle"))->click();
    view.show();
    QTest::qWait(200); // laid out, so the scroll range is known
    // Down to the quiz, with the header's count above.
    QScrollBar *scroll = view.lessonView()->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    shooter.shoot(view, "review-1-study-page-quiz");
    view.findChild<QPushButton *>(QStringLiteral("quiz-right"))->click();
    shooter.shoot(view, "review-2-study-page-marked");
    cardDialogShot(shooter, view);
}

} // namespace

void reviewShots(Shooter &shooter, AppState &appState)
{
    try {
        QTemporaryDir folder;
        auto store = std::make_shared<LocalStore>(folder.path());
        // Saved first, since the study page and both dialogs below read this file.
        finish(store->saveReview(dueItems()), 5s, "the review file was not written");
        studyPageShot(shooter, appState, folder.path());

        finish(store->savePractice({ { QDate(2026, 3, 10), QStringLiteral("揉法"), 120, 5 },
                   { QDate(2026, 3, 12), QStringLiteral("滚法"), 140, 3 } }),
            5s, "the practice file was not written");
        // The same day as `evening`, which is 20:00 on the 12th in Beijing, so practice and review
        // agree on today.
        PracticeLog practice(store, [] { return QDate(2026, 3, 12); });
        finish(practice.load(), 5s, "the practice file was not read");
        ReviewBook book(store, [] { return evening; });
        finish(book.load(), 5s, "the review file was not read");
        ReviewDialog due(book, &practice);
        // value() gives null for an index past the end, where at() would assert, so too few cards
        // can be reported below.
        ReviewCard *first = due.view()->cards().value(0);
        ReviewCard *second = due.view()->cards().value(1);
        if (!first || !second)
            throw ShotFailure("fewer than two review questions are due");
        first->findChild<QTextEdit *>(QStringLiteral("review-answer"))
            ->setPlainText(QStringLiteral("每分钟一百二十到一百六十次"));
        // The first card stops here, revealed but unmarked. The second goes one step further and
        // is marked right, so one picture holds both states.
        first->findChild<QPushButton *>(QStringLiteral("review-reveal"))->click();
        second->findChild<QTextEdit *>(QStringLiteral("review-answer"))
            ->setPlainText(QStringLiteral("小鱼际掌背侧"));
        second->findChild<QPushButton *>(QStringLiteral("review-reveal"))->click();
        second->findChild<QPushButton *>(QStringLiteral("review-right"))->click();
        due.resize(760, 980); // tall enough for the marked card's next day
        shooter.shoot(due, "review-3-due");

        // Ten days back is 2 March, before the earliest due date in the file, the 10th, so the
        // same questions leave this list empty.
        ReviewBook later(store, [] { return evening.addDays(-10); });
        finish(later.load(), 5s, "the review file was not read");
        ReviewDialog empty(later, &practice);
        shooter.shoot(empty, "review-4-empty");
    } catch (const ShotFailure &failure) {
        shooter.fail(QString::fromUtf8(failure.what()));
    }
}
