/*
 * Follows a practice rate from the text that states it to the learner's record: found in markdown,
 * turned into timed clicks, practised in a session, saved to the log and shown on the study page
 * and in the review. The beat is checked on the samples themselves, without a sound device, and
 * the panel on a scripted output. Each test that needs a log builds its own store in a temporary
 * folder with a date it controls. Sessions run on a shortened minute, so their results are waited
 * for instead of read at once.
 */
#include "app/core/app_state.h"
#include "app/core/failures.h"
#include "app/data/storage.h"
#include "app/practice/beat_generator.h"
#include "app/practice/beat_output.h"
#include "app/practice/practice_log.h"
#include "app/practice/practice_offer.h"
#include "app/practice/practice_panel.h"
#include "app/practice/practice_rate.h"
#include "app/practice/practice_session.h"
#include "app/teaching/review/review_book.h"
#include "app/teaching/review/review_view.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "app/teaching/study_page/study_practice.h"
#include "tests/support/fake_teaching_service.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cmath>
#include <memory>

using namespace std::chrono_literals;

// Lets QTest carry the optional as a data column. The macro has to stand outside any namespace and
// before the first use of the column.
Q_DECLARE_METATYPE(std::optional<PracticeRate>)

namespace {

// Leaving out the minutes stands for a text that gives a rate but no length of practice.
PracticeRate rate(QString technique, int low, int high, QString excerpt, std::optional<int> minutes = {})
{
    return PracticeRate { std::move(technique), low, high, std::move(excerpt), minutes };
}

// The frames at which a click begins in the generated audio: the first sound after
// at least a millisecond of silence.
std::vector<qint64> onsets(BeatGenerator &generator, qint64 frames, int chunk, int channels)
{
    std::vector<qint64> found;
    std::vector<qint16> samples;
    // Starts with a full second of silence behind it, so that a click on the very first frame
    // counts.
    qint64 quiet = generator.sampleRate();
    // A click's wave may touch zero on its way; a pause shorter than this, 44 frames at 44.1 kHz,
    // does not make the sound after it a new click.
    const qint64 gap = generator.sampleRate() / 1000;
    for (qint64 done = 0; done < frames;) {
        // The last read is cut to what remains: 300 s at 44.1 kHz are 13,230,000 frames, which
        // leaves 807 for the last read of 997.
        const qint64 now = std::min<qint64>(chunk, frames - done);
        // Filled with ones, not zeros, so that the generator has to write the silence too: a frame
        // it left alone would count as sound.
        samples.assign(std::size_t(now * channels), qint16(1));
        generator.render(samples);
        for (qint64 frame = 0; frame < now; ++frame) {
            const bool sound = samples[std::size_t(frame * channels)] != 0;
            // Every channel carries the same beat.
            for (int channel = 1; channel < channels; ++channel) {
                // An empty result makes the caller's comparison fail, since the callers expect at
                // least one click.
                if (samples[std::size_t(frame * channels + channel)]
                    != samples[std::size_t(frame * channels)])
                    return {};
            }
            // Counted from the start of this call, not from the generator's first frame; a caller
            // that has rendered before must add that itself.
            if (sound && quiet >= gap)
                found.push_back(done + frame);
            quiet = sound ? 0 : quiet + 1;
        }
        done += now;
    }
    return found;
}

// A log over a real store in a temporary folder, on a day the test sets.
struct LogFixture {
    QTemporaryDir dir;
    // Members are initialised in this order: the folder must exist before the store, and the store
    // before the log that shares it.
    std::shared_ptr<LocalStore> store = std::make_shared<LocalStore>(dir.path());
    QDate today { 2026, 3, 12 }; // a Thursday
    // The log asks for the day through this fixture, so a test moves time by assigning today.
    // Because the function holds this fixture's address, the fixture must stay where it was built.
    PracticeLog log { store, [this] { return today; } };

    [[nodiscard]] std::vector<PracticeRecord> saved() const
    {
        // Reads through a second store on the same folder, so the records come from what was saved
        // and not from what the first store or the log remembers.
        LocalStore reopened(dir.path());
        return QCoro::waitFor(reopened.loadPractice());
    }
};

// An output that plays at whatever tempo it is given, and fails when told to.
class ScriptedOutput final : public BeatOutput {
public:
    bool failAtStart = false;
    std::optional<int> perMinute; // while playing

    [[nodiscard]] bool playing() const override { return perMinute.has_value(); }
    void start(int beatsPerMinute) override
    {
        // Fails from inside start(), before a tempo is set: the caller gets the signal while its
        // own call is still running, and playing() stays false.
        if (failAtStart)
            return fail();
        perMinute = beatsPerMinute;
    }
    void stop() override { perMinute.reset(); }
    void setPerMinute(int beatsPerMinute) override
    {
        // Ignored while stopped; otherwise a mere change of tempo would make playing() true.
        if (perMinute)
            perMinute = beatsPerMinute;
    }
    void fail()
    {
        // Cleared before the signal, so that whoever receives it already finds the output stopped.
        perMinute.reset();
        Q_EMIT failed(QStringLiteral("无法播放节拍声，请检查扬声器或耳机"));
    }
};

// Built through the JSON form of a turn, with just the question and the answer's markdown left to
// the test.
StudyTurn quickTurn(const char *question, const char *text)
{
    return StudyTurn::fromJson(
        Json { { "question", question }, { "mode", "讲解" }, { "responseMode", "quick" },
            { "lesson", { { "type", "quick" }, { "title", "要点" }, { "text", text } } } });
}

} // namespace

class TestPractice final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rateIsFound_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<std::optional<PracticeRate>>("expected");
        QTest::newRow("range, full-width tilde") << QStringLiteral("滚法的频率为每分钟120～160次。")
                                                 << std::optional(rate(QStringLiteral("滚法"), 120, 160,
                                                        QStringLiteral("滚法的频率为每分钟120～160次。")));
        // The sentence names no technique, so the heading supplies it. A single figure gives both
        // ends of the range, 100 and 100, and "每次3分钟" gives the length, not a second rate.
        QTest::newRow("about one rate")
            << QStringLiteral("## 揉法\n\n操作时动作轻柔，每分钟约100次，每次3分钟。")
            << std::optional(rate(QStringLiteral("揉法"), 100, 100,
                   QStringLiteral("操作时动作轻柔，每分钟约100次，每次3分钟。"), 3));
        // The whole name must be found, not just the 推法 it ends in. The excerpt loses the list and
        // bold marks, and of 5～10 minutes the lower is taken.
        QTest::newRow("per minute after, compound name")
            << QStringLiteral("- **一指禅推法**：120~160次/分，持续5～10分钟")
            << std::optional(rate(QStringLiteral("一指禅推法"), 120, 160,
                   QStringLiteral("一指禅推法：120~160次/分，持续5～10分钟"), 5));
        QTest::newRow("name after the rate") << QStringLiteral("以每分钟 200 次左右为宜的是掌振法")
                                             << std::optional(rate(QStringLiteral("掌振法"), 200, 200,
                                                    QStringLiteral("以每分钟 200 次左右为宜的是掌振法")));
        // The bold line between names no technique and must not hide the heading, from which only
        // 擦法 is taken, without 要领.
        QTest::newRow("name from the heading")
            << QStringLiteral("# 擦法要领\n\n**操作**\n\n往返频率每分钟100-120次为宜。")
            << std::optional(
                   rate(QStringLiteral("擦法"), 100, 120, QStringLiteral("往返频率每分钟100-120次为宜。")));
        // With no technique named anywhere, the heading's full text stands in for it.
        QTest::newRow("heading without a technique")
            << QStringLiteral("### 练习节律\n\n每分钟60到80次。")
            << std::optional(rate(QStringLiteral("练习节律"), 60, 80, QStringLiteral("每分钟60到80次。")));
        // Three a minute is passed over without ending the search, and the excerpt holds only the
        // sentence with the accepted rate.
        QTest::newRow("a slower rate than practice, then a real one")
            << QStringLiteral("每分钟3次深呼吸。拿法每分钟60至80次。")
            << std::optional(rate(QStringLiteral("拿法"), 60, 80, QStringLiteral("拿法每分钟60至80次。")));
        QTest::newRow("too fast") << QStringLiteral("振法每分钟400～600次。")
                                  << std::optional<PracticeRate>();
        // Refused as a whole: the ends are not swapped.
        QTest::newRow("a range upside down")
            << QStringLiteral("推法每分钟160～120次。") << std::optional<PracticeRate>();
        // Both figures sit near words a loose pattern would accept, but neither is a number of
        // strokes per minute.
        QTest::newRow("minutes are no rate")
            << QStringLiteral("每次推拿20分钟，每天2次。") << std::optional<PracticeRate>();
        QTest::newRow("no rate") << QStringLiteral("揉法轻柔和缓。") << std::optional<PracticeRate>();
    }

    void rateIsFound()
    {
        QFETCH(QString, markdown);
        QFETCH(std::optional<PracticeRate>, expected);
        const std::optional<PracticeRate> found = findPracticeRate(markdown);
        // Compared first, so that past this point either both hold a rate or neither does, and the
        // early return below covers the rows that expect none.
        QCOMPARE(found.has_value(), expected.has_value());
        if (!found)
            return;
        QCOMPARE(found->technique, expected->technique);
        QCOMPARE(found->low, expected->low);
        QCOMPARE(found->high, expected->high);
        QCOMPARE(found->excerpt, expected->excerpt);
        QCOMPARE(found->minutes, expected->minutes);
        // Practice starts at the low end of the range: 120 for 120～160.
        QCOMPARE(found->perMinute(), expected->low);
    }

    // Measured from the generated samples: every beat of five minutes starts within a
    // millisecond of its ideal time, whatever the rate, sample rate or size of the reads.
    void beatKeepsTime_data()
    {
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<int>("perMinute");
        QTest::addColumn<int>("chunk");
        QTest::newRow("48 kHz, 120, periods of 10 ms") << 48000 << 120 << 480;
        // A beat here lasts 44100 * 60 / 137 = 19313.87 frames. Dropping the fraction each time
        // would put the last of the 685 beats about 13 ms early, far outside the limit.
        QTest::newRow("44.1 kHz, 137, odd reads") << 44100 << 137 << 997;
        QTest::newRow("44.1 kHz, 300, one frame at a time") << 44100 << 300 << 1;
        QTest::newRow("22.05 kHz, 30, large reads") << 22050 << 30 << 65536;
        QTest::newRow("48 kHz, 161, uneven period") << 48000 << 161 << 4097;
    }

    void beatKeepsTime()
    {
        QFETCH(int, sampleRate);
        QFETCH(int, perMinute);
        QFETCH(int, chunk);
        BeatGenerator generator(sampleRate, 2, perMinute);
        const qint64 frames = qint64(sampleRate) * 300;
        const std::vector<qint64> found = onsets(generator, frames, chunk, 2);
        // The first beat is at frame 0, so the one due at exactly 300 s falls outside: at 137 a
        // minute, 5 * 137 = 685 beats.
        QCOMPARE(qint64(found.size()), qint64(5 * perMinute));
        double worst = 0;
        for (std::size_t beat = 0; beat < found.size(); ++beat) {
            // Reckoned from the beat's number and not from the beat before, so that small errors
            // that add up show as drift.
            const double ideal = double(beat) * 60.0 / perMinute;
            worst = std::max(worst, std::abs(double(found[beat]) / sampleRate - ideal));
        }
        QVERIFY2(worst < 0.001, qPrintable(QStringLiteral("drift %1 ms").arg(worst * 1000)));
    }

    // A new tempo starts one new period after the last beat and keeps it.
    void tempoChangesAtTheNextBeat()
    {
        const int sampleRate = 48000;
        BeatGenerator generator(sampleRate, 1, 60);
        std::vector<qint16> samples(std::size_t(sampleRate * 3 / 2)); // 1.5 s: beats at 0 and 1 s
        generator.render(samples);
        generator.setPerMinute(120);
        // Starts where the first render stopped, at frame 72000, so the positions found are
        // relative to 1.5 s.
        const std::vector<qint64> found = onsets(generator, sampleRate * 2, 1000, 1);
        const qint64 start = qint64(samples.size());
        // 1.5 s (half a period after the beat at 1 s), 2 s, 2.5 s, 3 s.
        QCOMPARE(found, (std::vector<qint64> { 0, sampleRate / 2, sampleRate, sampleRate * 3 / 2 }));
        // Beats are numbered from 0: those at 0 and 1 s are 0 and 1, and the first at the new
        // tempo is 2, due on the very next frame.
        QCOMPARE(generator.beatStart(2) - start, 0);
        // A beat counts once its first frame lies before the given one, hence the + 1: beats 0, 1
        // and 2.
        QCOMPARE(generator.beatsBefore(start + 1), 3);

        // Slower: the next beat waits for the longer period after the last one.
        generator.setPerMinute(30);
        // The generator now stands at 3.5 s. Its last beat was number 5, at 3 s, so at 30 a minute
        // the next is due at 5 s and not at 3.5 s.
        const qint64 last = generator.beatStart(generator.beatsBefore(generator.position()) - 1);
        QCOMPARE(generator.beatStart(generator.beatsBefore(generator.position())), last + 2 * sampleRate);
    }

    // Sessions are kept in the account's folder, survive a reopen, and make up the week.
    void sessionsAreKept()
    {
        LogFixture f;
        QCoro::waitFor(f.log.load());
        QCOMPARE(f.log.thisWeek(), PracticeWeek());
        f.today = QDate(2026, 3, 8); // Sunday of the week before
        QCoro::waitFor(f.log.add(QStringLiteral("揉法"), 120, 5));
        f.today = QDate(2026, 3, 9); // Monday
        QCoro::waitFor(f.log.add(QStringLiteral("滚法"), 140, 3));
        f.today = QDate(2026, 3, 12);
        // A session without a technique is kept and counted like the others.
        QCoro::waitFor(f.log.add(QString(), 100, 1));
        // The week begins on Monday: the sessions of the 9th and the 12th make 3 + 1 minutes, and
        // Sunday's 5 belong to the week before.
        QCOMPARE(f.log.thisWeek(), (PracticeWeek { 2, 4 }));
        const std::vector<PracticeRecord> expected { { QDate(2026, 3, 8), QStringLiteral("揉法"), 120, 5 },
            { QDate(2026, 3, 9), QStringLiteral("滚法"), 140, 3 },
            { QDate(2026, 3, 12), QString(), 100, 1 } };
        QCOMPARE(f.saved(), expected);
        QVERIFY(QFile::exists(f.store->path(QStringLiteral("practice.json"))));
        QVERIFY(!QFile::exists(f.store->path(QStringLiteral("practice.json.tmp"))));
    }

    // A file that does not read is left as it is: new sessions are not saved over it.
    void aDamagedFileIsKept()
    {
        LogFixture f;
        QFile file(f.store->path(QStringLiteral("practice.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Well-formed JSON with one impossible value, -1 beats a minute: that alone makes the file
        // count as unreadable.
        file.write(
            R"({"version":1,"sessions":[{"date":"2026-03-12","technique":"揉法","perMinute":-1,"minutes":3}]})");
        file.close();
        QCoro::waitFor(f.log.load());
        QVERIFY(f.log.notice().contains(QStringLiteral("练习记录无法读取")));
        // The add still completes; that nothing was saved is told through the notice.
        QCoro::waitFor(f.log.add(QStringLiteral("揉法"), 120, 3));
        QVERIFY(f.log.notice().contains(QStringLiteral("练习记录未能保存")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("-1"));
    }

    // The session counts down on its clock and keeps what was practised: a full length,
    // or a stop to the nearest minute, and nothing under half a minute.
    void sessionRunsAndIsKept()
    {
        LogFixture f;
        QCoro::waitFor(f.log.load());
        const PracticeRate rolling = rate(QStringLiteral("滚法"), 120, 160, QStringLiteral("…"), 2);
        PracticeSession session(rolling, f.log, 200ms); // a minute lasts 0.2 s
        // The length from the text comes first and is preselected; the usual ones follow without
        // repeating it.
        QCOMPARE(session.lengths(), (QList<int> { 2, 1, 3, 5 }));
        QCOMPARE(session.minutes(), 2);
        QCOMPARE(session.perMinute(), 120);
        // Values outside 30 to 300 are brought to the nearer end, not refused.
        session.setPerMinute(500);
        QCOMPARE(session.perMinute(), 300);
        session.setPerMinute(10);
        QCOMPARE(session.perMinute(), 30);
        session.setPerMinute(130);
        session.start();
        QVERIFY(session.running());
        session.setMinutes(5); // not while running
        QCOMPARE(session.minutes(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!session.running(), 5000);
        // Once it has run out, the clock is back at the full length, 2 * 60 seconds, ready for
        // another start.
        QCOMPARE(session.secondsLeft(), 120);
        // The record may reach the log after the session has stopped running, so it is waited for.
        QTRY_COMPARE(f.log.sessions().size(), std::size_t(1));
        // The tempo kept is the 130 set by hand, not the 120 the text suggested.
        QCOMPARE(f.log.sessions().back(), (PracticeRecord { f.today, QStringLiteral("滚法"), 130, 2 }));

        session.setMinutes(5);
        session.start();
        // With 0.2 s to a minute, 40 s of practice pass in about 0.13 s. They round to the one
        // minute expected below.
        QTRY_VERIFY(session.secondsLeft() <= 5 * 60 - 40); // 40 s practised
        session.stop();
        QTRY_COMPARE(f.log.sessions().size(), std::size_t(2));
        QCOMPARE(f.log.sessions().back().minutes, 1);
        session.start();
        session.stop(); // at once: not kept
        // Gives a record that should not exist time to arrive; checking at once could pass before
        // it did.
        QTest::qWait(50);
        QCOMPARE(f.log.sessions().size(), std::size_t(2));
    }

    // The panel shows the technique, the textbook's sentence and the rate; its tempo field
    // sets the session's and the beat's; the beat plays while the session runs, and an
    // output that fails, at its start or later, says so and stops the session.
    void panelShowsTheRate()
    {
        LogFixture f;
        QCoro::waitFor(f.log.load());
        auto scripted = std::make_unique<ScriptedOutput>();
        // Taken before the panel becomes the owner. The reference stays good as long as the panel
        // lives, and lets the test see and upset the output.
        ScriptedOutput &output = *scripted;
        PracticePanel panel(
            rate(QStringLiteral("揉法"), 120, 160, QStringLiteral("揉法每分钟120～160次。"), 3), f.log,
            std::move(scripted));
        panel.show();
        QCOMPARE(
            panel.findChild<QLabel *>(QStringLiteral("practice-technique"))->text(), QStringLiteral("揉法"));
        QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("practice-excerpt"))->text(),
            QStringLiteral("揉法每分钟120～160次。"));
        QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("practice-left"))->text(), QStringLiteral("03:00"));
        auto *tempo = panel.findChild<QSpinBox *>(QStringLiteral("practice-tempo"));
        QCOMPARE(tempo->value(), 120);
        QCOMPARE(tempo->maximum(), 300);
        QCOMPARE(tempo->minimum(), 30);
        tempo->setValue(150);
        QCOMPARE(panel.session().perMinute(), 150);
        panel.findChild<QPushButton *>(QStringLiteral("practice-minutes-5"))->click();
        QCOMPARE(panel.session().minutes(), 5);

        auto *start = panel.findChild<QPushButton *>(QStringLiteral("practice-start"));
        auto *notice = panel.findChild<QLabel *>(QStringLiteral("practice-notice"));
        start->click();
        // The output holds a tempo only while playing, so this shows both that it was started and
        // that it got the field's value, not the text's 120.
        QCOMPARE(output.perMinute, 150);
        QCOMPARE(start->text(), QStringLiteral("停止"));
        // Changed while running: the new tempo must reach the output without a restart.
        tempo->setValue(170);
        QCOMPARE(output.perMinute, 170);
        start->click();
        QVERIFY(!output.playing());
        QVERIFY(!panel.session().running());

        // The first pass fails inside the click that starts the session, the second after the
        // output has begun to play. Each pass must end stopped, or the next click would stop the
        // session instead of starting it.
        for (const bool atStart : { false, true }) {
            output.failAtStart = atStart;
            start->click();
            if (!atStart)
                output.fail();
            QTRY_VERIFY(notice->isVisible());
            QCOMPARE(notice->text(), QStringLiteral("无法播放节拍声，请检查扬声器或耳机"));
            QVERIFY(!panel.session().running());
            QCOMPARE(start->text(), QStringLiteral("开始练习"));
            // Emptied so that the second pass cannot succeed on the message left by the first.
            notice->clear();
        }
    }

    // The study page offers practice beside an answer that gives a rate, and only there.
    void studyPageOffersPractice()
    {
        LogFixture f;
        AppState state;
        StudyPageInputs inputs;
        inputs.userId = QStringLiteral("learner-1");
        inputs.store = f.store;
        // Only the first answer gives a rate. Its list item names no technique, so 滚法 has to come
        // from the heading.
        inputs.history = { quickTurn("滚法怎么练？", "## 滚法\n\n- 频率每分钟120～160次。\n"),
            quickTurn("揉法的要点？", "揉法轻柔和缓。") };
        inputs.service = std::make_unique<FakeTeachingService>(std::make_shared<FakeTeaching>());
        StudyPageView view(std::make_unique<StudyPage>(std::move(inputs), state));
        addPractice(view, f.log);
        view.resize(1280, 850);
        // A child widget counts as visible only when its window is shown, so the checks below
        // depend on this.
        view.show();
        view.page().select(0);
        auto *offer = view.findChild<QPushButton *>(QStringLiteral("quick-practice"));
        QTRY_VERIFY(offer->isVisible());
        offer->click();
        PracticePanel *panel = offer->findChild<PracticeOffer *>()->panel();
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(panel->session().rate().technique, QStringLiteral("滚法"));
        QCOMPARE(panel->session().perMinute(), 120);
        panel->reject();
        view.page().select(1);
        // The same button is hidden again for an answer without a rate.
        QTRY_VERIFY(!offer->isVisible());
    }

    // The review view shows the week's practice beside the questions.
    void reviewShowsTheWeek()
    {
        LogFixture f;
        // Written straight to the store, past the log: the view must show sessions that were saved
        // earlier. The one of 1 March lies outside the week, which leaves 5 + 3 = 8 minutes.
        QCoro::waitFor(f.store->savePractice({ { QDate(2026, 3, 10), QStringLiteral("揉法"), 120, 5 },
            { QDate(2026, 3, 12), QStringLiteral("滚法"), 140, 3 },
            { QDate(2026, 3, 1), QStringLiteral("推法"), 100, 9 } }));
        // The book has a clock of its own, set here to the same day as the fixture's log.
        ReviewBook book(f.store, [] { return QDateTime(QDate(2026, 3, 12), QTime(4, 0), Qt::UTC); });
        QCoro::waitFor(book.load());
        ReviewView view(book, &f.log);
        view.show();
        auto *line = view.findChild<QLabel *>(QStringLiteral("review-practice"));
        QTRY_VERIFY(line->isVisible());
        QCOMPARE(line->text(), QStringLiteral("本周节律练习 2 次，共 8 分钟"));
        QCoro::waitFor(f.log.add(QStringLiteral("揉法"), 120, 4));
        // The line follows the log while the view is open: 8 + 4 minutes, already updated when the
        // add has finished.
        QCOMPARE(line->text(), QStringLiteral("本周节律练习 3 次，共 12 分钟"));
        ReviewView without(book, nullptr);
        // This view is not shown, so isVisible() would be false whatever the label's state.
        // isVisibleTo() asks whether the label would appear if the view were shown.
        QVERIFY(!without.findChild<QLabel *>(QStringLiteral("review-practice"))->isVisibleTo(&without));
    }
};

QTEST_MAIN(TestPractice)
#include "test_practice.moc"
