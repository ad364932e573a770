// The local teaching service's answers end to end: lessons and quick answers read by the app's
// own models, stream reader and clients; metering and allowances checked in its SQLite file.
#include "app/core/failures.h"
#include "app/core/json.h"
#include "app/core/request_id.h"
#include "app/data/models.h"
#include "app/net/cloud_client.h"
#include "app/net/event_stream.h"
#include "app/teaching/teaching_service.h"
#include "tests/support/local_service.h"
#include "tests/support/service_client.h"
#include "tests/support/service_database.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// Every account these tests create, members and admin alike, gets this one password, so a sign-in
// differs only by username.
const QString memberPassword = QStringLiteral("member-pass-1");

QByteArray bodyOf(const Json &object)
{
    return dumpJson(object);
}

// "复习问题：…\n我的回答：…" as the app sends a quiz answer for feedback.
QString quizReply(const QString &quiz, const QString &answer)
{
    // The reply is three lines of text: the quiz after its label, the learner's answer after its
    // own, then a fixed request to judge it against the textbook.
    return QStringLiteral("复习问题：") + quiz + QStringLiteral("\n我的回答：") + answer
        + QStringLiteral("\n请根据教材指出理解正确和需要修正的地方。");
}

Json teachBody(const QString &question, const QString &mode, bool quick = false)
{
    Json body = Json::object();
    // Each call makes a new id. The metering tests find a request's row in usage_records by it, so
    // a body that is sent must be kept if its record is to be looked up later.
    body["requestId"] = toStd(newRequestId());
    // A full lesson leaves responseMode out altogether; the key is present only for a quick
    // answer. The service records the two as kinds "thought" and "quick".
    if (quick)
        body["responseMode"] = "quick";
    body["question"] = toStd(question);
    body["mode"] = toStd(mode);
    body["history"] = Json::array();
    return body;
}

// What the app's own clients made of a sign-in, a lesson and a quick answer.
struct AppRun {
    // Both results stay empty until their own call has returned. If the lesson fails, the quick
    // answer is never asked for, and failure holds the reason.
    std::optional<Lesson> lesson;
    std::optional<QuickAnswer> quick;
    QStringList progress;
    QString deltas;
    QString failure;
};

// QStringLiteral inside a coroutine trips GCC 12, so the texts come in as arguments.
QCoro::Task<AppRun> askThroughApp(QString baseUrl, QString signInPath, Json credentials, QString question)
{
    // The parameters are copies and run lives in the coroutine's frame, so they stay valid across
    // each co_await, and the callbacks below can hold a reference to run.
    AppRun run;
    CloudClient cloud(baseUrl);
    try {
        const Json signIn = co_await cloud.call(signInPath, credentials);
        // The token has to be set before the teaching calls, which go through this same client. An
        // answer without a token text ends the run in the catch below.
        cloud.setToken(requireText(signIn, "token"));
        CloudTeachingService teaching(cloud);
        // Both calls report into the same list, so progress holds the texts of the lesson followed
        // by those of the quick answer.
        const auto onProgress = [&run](const QString &text) { run.progress << text; };
        run.lesson = co_await teaching.teach(question, teachingMode::explain, {}, onProgress);
        // The pieces are joined in the order they arrive, which lets the caller compare them with
        // the finished text.
        run.quick = co_await teaching.quick(question, teachingMode::explain, {}, onProgress,
            [&run](const QString &text) { run.deltas += text; });
    } catch (const std::exception &failure) {
        // The error is kept as text instead of leaving the coroutine, so the test can show it in a
        // comparison.
        run.failure = QString::fromUtf8(failure.what());
    }
    co_return run;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, after initTestCase, and calls a
// slot once for each row of its _data function. Most tests share one running service and the
// member alice. Tests that count or limit use add an account of their own, and those that kill the
// service or set its clock start a separate LocalService.
class TestLocalTeaching final : public QObject {
    Q_OBJECT

private:
    // Declared before the client, so it is destroyed after it: members go in reverse order.
    LocalService m_service;
    std::unique_ptr<ServiceClient> m_client;

    QString tokenFor(const QString &username, const QString &password)
    {
        return m_client->tokenFor(username, password);
    }

    ServiceAnswer teach(const QString &token, const Json &body, int *readyReads = nullptr)
    {
        // readyReads stays null for callers that don't care how the answer arrived; only the
        // streaming test passes a counter.
        return m_client->send(QStringLiteral("/api/teach"), bodyOf(body), token, readyReads);
    }

    std::optional<Lesson> lessonOf(const ServiceAnswer &answer)
    {
        // A refused lesson becomes an empty optional because QVERIFY returns without a value and
        // can't be used in a function that returns one. The callers check the optional, and the
        // warning keeps the reason and the raw body in the log. Only Failure is caught.
        try {
            return Lesson::fromJson(answer.json());
        } catch (const Failure &failure) {
            qWarning() << "lesson refused:" << failure.message() << answer.body;
            return std::nullopt;
        }
    }

    // The done event of a quick answer, read with the app's own stream reader and model.
    std::optional<QuickAnswer> quickAnswer(const QString &token, const QString &question)
    {
        // The status isn't checked here. Without a done event the result is empty, and the
        // callers' QVERIFY on it fails.
        const ServiceAnswer answer = teach(token, teachBody(question, teachingMode::explain, true));
        EventStreamReader reader;
        // The answer is already complete, so it is fed in one go and finished before the first
        // event is read.
        reader.feed(answer.body);
        reader.finish();
        std::optional<QuickAnswer> done;
        while (std::optional<StreamEvent> event = reader.next()) {
            // Progress and delta events are passed over. The loop runs to the end of the stream,
            // so a later done event would replace an earlier one.
            if (event->name == QStringLiteral("done"))
                done = QuickAnswer::fromJson(event->data);
        }
        return done;
    }

private slots:
    void initTestCase()
    {
        // The service must be up before its base URL is handed to the client. If this check fails,
        // Qt Test runs none of the tests that depend on it.
        QVERIFY(m_service.start());
        m_client = std::make_unique<ServiceClient>(m_service.baseUrl());
        QVERIFY(
            !m_service.addUser(QStringLiteral("alice"), QStringLiteral("member"), memberPassword).isEmpty());
    }

    void lessonsPassTheAppsValidation_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("question");
        QTest::newRow("comparison") << teachingMode::explain << QStringLiteral("揉法与摩法有什么区别？");
        QTest::newRow("steps") << teachingMode::explain
                               << QStringLiteral("请分步骤讲解揉法的动作要领和注意事项。");
        QTest::newRow("theme") << teachingMode::explain << QStringLiteral("推拿有哪些禁忌证？");
        // A question the textbooks don't cover must still give a complete lesson: the same limits
        // on sections and evidence apply, and a quiz is required.
        QTest::newRow("off topic") << teachingMode::explain << QStringLiteral("今天吃什么好？");
        QTest::newRow("card") << teachingMode::studyCard
                              << QStringLiteral("帮我整理揉法的学习卡，方便记忆要领。");
        QTest::newRow("card, one excerpt") << teachingMode::studyCard << QStringLiteral("抖法怎么做？");
        QTest::newRow("review") << teachingMode::review
                                << QStringLiteral("请出一道推拿手法技术要求的复习题。");
        QTest::newRow("feedback") << teachingMode::feedback
                                  << quizReply(QStringLiteral("一指禅推法有哪些要领？"),
                                         QStringLiteral("沉肩垂肘"));
        // This reply has none of the labels quizReply adds, so feedback must also work when quiz
        // and answer can't be told apart by them.
        QTest::newRow("feedback, free form")
            << teachingMode::feedback << QStringLiteral("我觉得滚法就是用手掌推");
    }

    void lessonsPassTheAppsValidation()
    {
        QFETCH(QString, mode);
        QFETCH(QString, question);
        const QString token = tokenFor(QStringLiteral("alice"), memberPassword);
        const ServiceAnswer answer = teach(token, teachBody(question, mode));
        QCOMPARE(answer.status, 200);
        const std::optional<Lesson> lesson = lessonOf(answer);
        QVERIFY(lesson);
        // These limits hold for every row, whatever the mode. They come on top of
        // Lesson::fromJson, which has already accepted the lesson.
        QVERIFY(lesson->sections().size() >= 3 && lesson->sections().size() <= 6);
        QVERIFY(lesson->quiz());
        QVERIFY(lesson->evidence().size() >= 4 && lesson->evidence().size() <= 6);
        // Group 1 is the book, groups 2 and 3 the first and last page of the excerpt. The pattern
        // is static, so the rows share one compiled expression.
        static const QRegularExpression fragment(QStringLiteral("^book(35|36)_p(\\d+)-(\\d+)\\.pdf$"));
        for (const Evidence &evidence : lesson->evidence()) {
            const QRegularExpressionMatch match = fragment.match(evidence.document);
            QVERIFY2(match.hasMatch(), qPrintable(evidence.document));
            // The last page must lie inside the book the name gives. For "book35_p12-14.pdf" group
            // 1 is "35" and group 3 is 14, which is checked against 328; a book36 name is checked
            // against 436.
            const int bookPages = match.captured(1) == QStringLiteral("35") ? 328 : 436;
            QVERIFY(match.captured(3).toInt() <= bookPages);
            QVERIFY2(evidence.originalPage(), qPrintable(evidence.document));
        }
    }

    void answersFollowTheQuestion_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QStringList>("mentions"); // in the quick answer
        // The title is put in a standard form: the question joins the two names with 和, the
        // expected subject with 与.
        QTest::newRow("comparison") << QStringLiteral("揉法和摩法有什么区别")
                                    << QStringLiteral("揉法与摩法的区别")
                                    << QStringList { QStringLiteral("**揉法**"), QStringLiteral("**摩法**"),
                                           QStringLiteral("不带动皮下组织") };
        QTest::newRow("effects") << QStringLiteral("揉法有什么作用？") << QStringLiteral("揉法的作用")
                                 << QStringList { QStringLiteral("宽胸理气"), QStringLiteral("消肿止痛") };
        QTest::newRow("cautions") << QStringLiteral("做揉法要注意什么？") << QStringLiteral("揉法的注意事项")
                                  << QStringList { QStringLiteral("远离伤处"), QStringLiteral("用力过猛") };
        QTest::newRow("acupoint") << QStringLiteral("足三里在哪里？") << QStringLiteral("足三里的定位")
                                  << QStringList { QStringLiteral("犊鼻"), QStringLiteral("一横指") };
        // Asked with 不同 instead of 区别, the question must still be taken as a comparison and get
        // the same form of title.
        QTest::newRow("joint techniques")
            << QStringLiteral("摇法和扳法有什么不同？") << QStringLiteral("摇法与扳法的区别")
            << QStringList { QStringLiteral("**扳法**"), QStringLiteral("瞬间发力") };
        // "推法" inside "一指禅推法" is no topic of its own: the answer sets it beside 滚法, not 推法.
        QTest::newRow("a name within a longer one")
            << QStringLiteral("一指禅推法有什么作用？") << QStringLiteral("一指禅推法的作用")
            << QStringList { QStringLiteral("**对比**：滚法由一指禅推法演变而来") };
        // Here 推法 occurs twice, once inside 一指禅推法 and once alone. The second occurrence makes it a
        // topic, so both names appear in the title.
        QTest::newRow("a name also on its own")
            << QStringLiteral("一指禅推法和推法有什么区别？") << QStringLiteral("一指禅推法与推法的区别")
            << QStringList { QStringLiteral("**推法**：推法是以") };
        // With no topic found, the title is the question itself, question mark included. The empty
        // list means that no particular text is expected.
        QTest::newRow("no topic named")
            << QStringLiteral("今天吃什么好？") << QStringLiteral("今天吃什么好？") << QStringList();
    }

    void answersFollowTheQuestion()
    {
        QFETCH(QString, question);
        QFETCH(QString, subject);
        QFETCH(QStringList, mentions);
        const QString token = tokenFor(QStringLiteral("alice"), memberPassword);
        const std::optional<QuickAnswer> quick = quickAnswer(token, question);
        QVERIFY(quick);
        QCOMPARE(quick->title, subject);
        // On failure the message shows the missing phrase and then the whole answer, so the two
        // can be compared in the log.
        for (const QString &mention : mentions)
            QVERIFY2(quick->text.contains(mention), qPrintable(mention + QLatin1Char('\n') + quick->text));
        // A row without mentions ends here, so its lesson title is not compared.
        if (mentions.isEmpty())
            return;
        // The same question goes out again as a full lesson with a new request id. Its title must
        // be the quick answer's subject after a fixed prefix, which ties the two modes to one
        // reading of the question.
        const std::optional<Lesson> lesson
            = lessonOf(teach(token, teachBody(question, teachingMode::explain)));
        QVERIFY(lesson);
        QCOMPARE(lesson->title(), QStringLiteral("讲解 · ") + subject);
    }

    void differentQuestionsGetDifferentAnswers()
    {
        const QString token = tokenFor(QStringLiteral("alice"), memberPassword);
        // A set drops duplicates, so a size of 4 after four questions means no two were alike. All
        // four ask about 揉法, three of them about it alone, so the topic by itself can't make the
        // answers differ.
        QSet<QString> titles;
        QSet<QString> texts;
        QSet<QString> lessons;
        for (const char *question :
            { "揉法是什么？", "揉法有什么作用？", "揉法要注意什么？", "揉法和摩法有什么区别？" }) {
            const std::optional<QuickAnswer> quick = quickAnswer(token, QString::fromUtf8(question));
            QVERIFY(quick);
            titles << quick->title;
            texts << quick->text;
            const std::optional<Lesson> lesson
                = lessonOf(teach(token, teachBody(QString::fromUtf8(question), teachingMode::explain)));
            QVERIFY(lesson);
            lessons << lesson->title();
        }
        QCOMPARE(titles.size(), 4);
        QCOMPARE(texts.size(), 4);
        QCOMPARE(lessons.size(), 4);
    }

    void modesGiveDifferentLessons()
    {
        const QString token = tokenFor(QStringLiteral("alice"), memberPassword);
        // One topic serves all four modes, so differences between the lessons come from the mode;
        // feedback wraps it as the quiz of a learner's reply.
        const QString topic = QStringLiteral("揉法的动作要领是什么？");
        const QList<std::pair<QString, QString>> asks {
            { teachingMode::explain, topic },
            { teachingMode::studyCard, topic },
            { teachingMode::review, topic },
            { teachingMode::feedback, quizReply(topic, QStringLiteral("吸定")) },
        };
        QSet<QString> titles;
        // A lesson's shape is its headings joined by "|", in order. Two lessons with the same
        // headings in the same order would count as one shape.
        QSet<QString> shapes;
        QHash<QString, QSet<QString>> kinds;
        for (const auto &[mode, question] : asks) {
            const std::optional<Lesson> lesson = lessonOf(teach(token, teachBody(question, mode)));
            QVERIFY(lesson);
            titles << lesson->title();
            QStringList headings;
            for (const Json &section : lesson->sections()) {
                headings << requireText(section, "heading");
                kinds[mode] << requireText(section, "kind");
            }
            shapes << headings.join(QLatin1Char('|'));
        }
        QCOMPARE(titles.size(), 4);
        QCOMPARE(shapes.size(), 4);
        // Explain, study card and feedback each must contain a kind of section that marks them. A
        // review only asks, with no learner's answer to judge, so it must have no feedback
        // section.
        QVERIFY(kinds[teachingMode::explain].contains(QStringLiteral("analogy")));
        QVERIFY(kinds[teachingMode::studyCard].contains(QStringLiteral("mnemonic")));
        QVERIFY(kinds[teachingMode::feedback].contains(QStringLiteral("feedback")));
        QVERIFY(!kinds[teachingMode::review].contains(QStringLiteral("feedback")));
    }

    void feedbackJudgesTheLearnersAnswer_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("verdict");
        // The rows go down in how many of the technical points they name: this one has four (fixed
        // contact, loose wrist, forearm drive, rising pressure), the next two of them, and the
        // last none.
        QTest::newRow("complete") << QStringLiteral(
            "着力部位要吸定不可摩擦，腕部放松、前臂带动，压力由轻到重")
                                  << QStringLiteral("理解基本正确");
        QTest::newRow("half") << QStringLiteral("要吸定，手腕放松") << QStringLiteral("部分正确");
        QTest::newRow("wrong") << QStringLiteral("用力越猛越好") << QStringLiteral("出入较大");
    }

    void feedbackJudgesTheLearnersAnswer()
    {
        QFETCH(QString, answer);
        QFETCH(QString, verdict);
        const QString token = tokenFor(QStringLiteral("alice"), memberPassword);
        const QString question = quizReply(QStringLiteral("揉法操作时有哪些技术要求？"), answer);
        const std::optional<Lesson> lesson
            = lessonOf(teach(token, teachBody(question, teachingMode::feedback)));
        QVERIFY(lesson);
        // The judgement must come first in the lesson; a feedback section further down would not
        // pass.
        const Json judgement = lesson->sections().at(0);
        QCOMPARE(requireText(judgement, "kind"), QStringLiteral("feedback"));
        QVERIFY2(
            requireText(judgement, "body").contains(verdict), qPrintable(requireText(judgement, "body")));
    }

    void quickAnswersStreamInPieces()
    {
        const QString token = tokenFor(QStringLiteral("alice"), memberPassword);
        Json body = teachBody(QStringLiteral("拿法有什么作用？"), teachingMode::explain, true);
        // One earlier exchange is sent along, so a filled history is covered too; teachBody leaves
        // it empty. The outer Json::array keeps the single entry inside a list.
        body["history"] = Json::array(
            { Json { { "question", "揉法是什么？" }, { "lesson", { { "text", "揉法……" } } } } });
        int readyReads = 0;
        const ServiceAnswer answer = teach(token, body, &readyReads);
        QCOMPARE(answer.status, 200);
        QVERIFY2(
            answer.contentType.contains(QStringLiteral("text/event-stream")), qPrintable(answer.contentType));
        // The content checks below would also pass if the service held everything back and sent it
        // at once. Only the number of arrivals shows that it streams, and it must be at least
        // four.
        QVERIFY2(readyReads > 3, "the events came in one piece");

        EventStreamReader reader;
        reader.feed(answer.body);
        reader.finish();
        QList<StreamEvent> events;
        while (std::optional<StreamEvent> event = reader.next())
            events << *event;
        // The smallest stream that passes is one progress event, three deltas and one done event,
        // which makes five.
        QVERIFY(events.size() >= 5);
        QCOMPARE(events.first().name, QStringLiteral("progress"));
        QCOMPARE(events.last().name, QStringLiteral("done"));
        QString joined;
        int deltas = 0;
        for (const StreamEvent &event : events) {
            if (event.name == QStringLiteral("delta")) {
                joined += requireText(event.data, "text");
                ++deltas;
            }
        }
        QVERIFY(deltas >= 3);
        const QuickAnswer done = QuickAnswer::fromJson(events.last().data);
        // The done event repeats the whole text, and it must equal the deltas joined in order: a
        // lost, doubled or swapped piece would show here.
        QCOMPARE(done.text, joined);
        QVERIFY(done.text.size() > 100);
        QVERIFY(!done.title.isEmpty());
        QVERIFY(done.cost && done.cost->contains("estimatedMicros"));
    }

    void appClientsReadBothModes()
    {
        const Json credentials { { "username", "alice" }, { "password", toStd(memberPassword) } };
        // waitFor runs the event loop until the coroutine has finished, so the network calls can
        // proceed inside this plain test function.
        const AppRun run = QCoro::waitFor(askThroughApp(m_service.baseUrl().toString(),
            QStringLiteral("/api/auth/password"), credentials, QStringLiteral("揉法与摩法有什么区别？")));
        // Compared first, so that a failed call shows its own message instead of just an empty
        // lesson or quick answer.
        QCOMPARE(run.failure, QString());
        QVERIFY(run.lesson && run.quick);
        QCOMPARE(run.quick->text, run.deltas);
        QVERIFY(run.progress.contains(QStringLiteral("正在检索教材…")));
    }

    void teachRefusesBadRequests_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // Starts from a valid request and sets a single key, so nothing else in the body can be
        // the cause of the refusal. It also adds keys the valid body lacks, such as responseMode.
        const auto with = [](const char *key, const Json &value) {
            Json body = teachBody(QStringLiteral("揉法是什么？"), teachingMode::explain);
            body[key] = value;
            return bodyOf(body);
        };
        QTest::newRow("blank question") << with("question", "  \n ") << QStringLiteral("问题不能为空");
        // One character over the limit of 4000.
        QTest::newRow("4001 characters")
            << with("question", std::string(4001, 'x')) << QStringLiteral("问题不能超过4000字");
        // A question that isn't text is refused with the same message as a blank one.
        QTest::newRow("numeric question") << with("question", 7) << QStringLiteral("问题不能为空");
        QTest::newRow("unknown mode") << with("mode", "闲聊") << QStringLiteral("教学模式不正确");
        QTest::newRow("unknown answer mode")
            << with("responseMode", "slow") << QStringLiteral("回答模式不正确");
        QTest::newRow("history not a list")
            << with("history", Json::object()) << QStringLiteral("学习记录格式不正确");
    }

    void teachRefusesBadRequests()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        const ServiceAnswer answer = m_client->send(
            QStringLiteral("/api/teach"), body, tokenFor(QStringLiteral("alice"), memberPassword));
        QCOMPARE(answer.status, 400);
        QCOMPARE(answer.error(), error);
    }

    void teachingIsMetered()
    {
        // A new account, because the totals from /api/me are compared exactly at the end: alice's
        // requests from other tests would be counted in hers.
        QVERIFY(
            !m_service.addUser(QStringLiteral("erin"), QStringLiteral("member"), memberPassword).isEmpty());
        const QString token = tokenFor(QStringLiteral("erin"), memberPassword);
        // The modes differ as well, but the recorded kind follows responseMode: the study card is
        // "quick" because it was asked for as a quick answer.
        const Json thought = teachBody(QStringLiteral("按法的要领"), teachingMode::explain);
        const Json quick = teachBody(QStringLiteral("按法的要领"), teachingMode::studyCard, true);
        QCOMPARE(teach(token, thought).status, 200);
        QCOMPARE(teach(token, quick).status, 200);

        ServiceDatabase database(m_service.databasePath());
        qint64 total = 0;
        // Pointers keep the two bodies from being copied into the list.
        for (const auto &[request, kind] :
            { std::pair { &thought, "thought" }, std::pair { &quick, "quick" } }) {
            const QVariantList id { toQString(request->at("requestId").get<std::string>()) };
            QCOMPARE(database.run("SELECT kind FROM usage_records WHERE request_id = ?1", id).toString(),
                QString::fromUtf8(kind));
            QCOMPARE(database.run("SELECT state FROM usage_records WHERE request_id = ?1", id).toString(),
                QStringLiteral("completed"));
            // Once a request is completed nothing stays reserved; its cost stands in
            // estimated_micros alone.
            QCOMPARE(database.run("SELECT pending_micros FROM usage_records WHERE request_id = ?1", id)
                         .toLongLong(),
                0);
            const qint64 estimated
                = database.run("SELECT estimated_micros FROM usage_records WHERE request_id = ?1", id)
                      .toLongLong();
            QVERIFY(estimated > 0);
            total += estimated;
        }
        const Json user = m_client->send(QStringLiteral("/api/me"), std::nullopt, token).json().at("user");
        // The account has no other use, so the day's and the month's figures are both exactly the
        // sum of the two records.
        QCOMPARE(user.at("dayOccupiedMicros").get<qint64>(), total);
        QCOMPARE(user.at("monthOccupiedMicros").get<qint64>(), total);
    }

    // The service ends mid-stream (a crash, a power cut): nothing of that run settles the record, so
    // the next start does. The request counts at what it reserved, as the bill shows it.
    void aStreamCutByTheServicesEndIsSettledAtTheNextStart()
    {
        // This test kills its service, so it can't use the one the other tests share.
        LocalService service;
        const QString userId
            = service.addUser(QStringLiteral("grace"), QStringLiteral("member"), memberPassword);
        QVERIFY(!userId.isEmpty());
        QVERIFY(!service.addUser(QStringLiteral("root1"), QStringLiteral("admin"), memberPassword).isEmpty());
        QVERIFY(service.start());
        const Json quick = teachBody(QStringLiteral("揉法有什么作用？"), teachingMode::explain, true);
        const QVariantList requestId { toQString(quick.at("requestId").get<std::string>()) };
        {
            // The block ends the client and its reply before the service starts again; the reply,
            // declared later, goes first. A new client is then made from the base URL after the
            // restart.
            ServiceClient client(service.baseUrl());
            const std::unique_ptr<QNetworkReply> stream = client.begin(QStringLiteral("/api/teach"),
                bodyOf(quick), client.tokenFor(QStringLiteral("grace"), memberPassword));
            QSignalSpy arrived(stream.get(), &QNetworkReply::readyRead);
            // The first bytes show that the stream has begun. The kill follows at once, before the
            // rest of the answer has been read.
            QVERIFY(arrived.wait(30000));
            service.kill();
        }
        // Read from the file while the service is down: the record is still "running" and holds a
        // reservation above zero. The amount is kept for comparison after the restart.
        qint64 reserved = 0;
        {
            ServiceDatabase database(service.databasePath());
            QCOMPARE(
                database.run("SELECT state FROM usage_records WHERE request_id = ?1", requestId).toString(),
                QStringLiteral("running"));
            reserved
                = database.run("SELECT pending_micros FROM usage_records WHERE request_id = ?1", requestId)
                      .toLongLong();
            QVERIFY(reserved > 0);
        }

        QVERIFY(service.start());
        ServiceClient client(service.baseUrl());
        // The user id is percent-encoded because it goes into a query string.
        const Json bill = client
                              .send(QStringLiteral("/api/admin/billing?userId=%1&page=0")
                                        .arg(QString::fromUtf8(QUrl::toPercentEncoding(userId))),
                                  std::nullopt, client.tokenFor(QStringLiteral("root1"), memberPassword))
                              .json();
        QCOMPARE(bill.at("items").size(), std::size_t(1));
        const Json &item = bill.at("items").at(0);
        // Settling moves the reservation from pending to estimated. With 5000 micros reserved, the
        // item shows 5000 estimated and 0 pending, and the day's use is 5000 too.
        QCOMPARE(item.at("state").get<std::string>(), std::string("interrupted"));
        QCOMPARE(item.at("estimatedMicros").get<qint64>(), reserved);
        QCOMPARE(item.at("pendingMicros").get<qint64>(), qint64(0));
        QCOMPARE(bill.at("summary").at("pendingMicros").get<qint64>(), qint64(0));
        const Json user = client
                              .send(QStringLiteral("/api/me"), std::nullopt,
                                  client.tokenFor(QStringLiteral("grace"), memberPassword))
                              .json()
                              .at("user");
        QCOMPARE(user.at("dayOccupiedMicros").get<qint64>(), reserved);
    }

    void allowancesLimitTeaching_data()
    {
        QTest::addColumn<QVariant>("dailyFen");
        QTest::addColumn<QVariant>("monthlyFen");
        QTest::addColumn<int>("usedDaysAgo"); // -1: no earlier use
        QTest::addColumn<bool>("quick");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        // An empty QVariant is written as the limit and stands for no limit in that period, unlike
        // 0, which pauses the account.
        const QVariant none;
        const QString paused = QStringLiteral("账号使用额度已暂停，请联系管理员");
        // A limit of 0 refuses even an account without any use, and with its own message, not the
        // one for a used-up allowance.
        QTest::newRow("day paused") << QVariant(0) << none << -1 << false << 429 << paused;
        QTest::newRow("month paused") << none << QVariant(0) << -1 << false << 429 << paused;
        QTest::newRow("quick, day paused") << QVariant(0) << none << -1 << true << 429 << paused;
        QTest::newRow("day used up") << QVariant(1) << none << 0 << false << 429
                                     << QStringLiteral("今日使用额度已用完，请明天再试或联系管理员");
        QTest::newRow("month used up")
            << none << QVariant(1) << 0 << false << 429 << QStringLiteral("本月使用额度已用完，请联系管理员");
        // The 2 fen lie two days back, so they don't count against today's limit of 1 fen.
        QTest::newRow("an earlier day") << QVariant(1) << none << 2 << false << 200 << QString();
        QTest::newRow("within limits") << QVariant(100) << QVariant(1000) << 0 << false << 200 << QString();
    }

    void allowancesLimitTeaching()
    {
        QFETCH(QVariant, dailyFen);
        QFETCH(QVariant, monthlyFen);
        QFETCH(int, usedDaysAgo);
        QFETCH(bool, quick);
        QFETCH(int, status);
        QFETCH(QString, error);
        // Static, so dave is added once, on the first row, and the later rows reuse his id.
        static const QString userId
            = m_service.addUser(QStringLiteral("dave"), QStringLiteral("member"), memberPassword);
        QVERIFY(!userId.isEmpty());
        {
            ServiceDatabase database(m_service.databasePath());
            // Each row starts without records. Rows that end in 200 leave real use behind, and the
            // insert below always has the same request id.
            database.run("DELETE FROM usage_records WHERE user_id = ?1", { userId });
            database.run("UPDATE users SET daily_limit_fen = ?2, monthly_limit_fen = ?3 WHERE id = ?1",
                { userId, dailyFen, monthlyFen });
            if (usedDaysAgo >= 0) {
                // For usedDaysAgo 2 this is now minus 172,800,000 ms; for 0 it is the present
                // moment. The qint64 cast makes the whole product 64-bit.
                const qint64 created
                    = QDateTime::currentMSecsSinceEpoch() - qint64(usedDaysAgo) * 24 * 3600 * 1000;
                // 2 fen of earlier use: above a 1-fen allowance.
                database.run(
                    "INSERT INTO usage_records (user_id, request_id, kind, state, created, estimated_micros, "
                    "pending_micros) VALUES (?1, 'earlier', 'thought', 'completed', ?2, 20000, 0)",
                    { userId, created });
            }
        }
        const QString token = tokenFor(QStringLiteral("dave"), memberPassword);
        const ServiceAnswer answer
            = teach(token, teachBody(QStringLiteral("点法的作用"), teachingMode::explain, quick));
        QCOMPARE(answer.status, status);
        // A lesson that was granted has no error to compare.
        if (status != 200)
            QCOMPARE(answer.error(), error);
    }

    void allowancesRenewAtBeijingMidnight_data()
    {
        QTest::addColumn<QVariant>("dailyFen");
        QTest::addColumn<QVariant>("monthlyFen");
        QTest::addColumn<QString>("error");
        // The limit of 10 fen is below the 20 fen already used, so the first request is refused in
        // both rows, each with the message of its own period.
        QTest::newRow("day") << QVariant(10) << QVariant()
                             << QStringLiteral("今日使用额度已用完，请明天再试或联系管理员");
        QTest::newRow("month") << QVariant() << QVariant(10)
                               << QStringLiteral("本月使用额度已用完，请联系管理员");
    }

    // The service's clock starts eight seconds before the first of April in Beijing; 20 fen were
    // used at 07:00 Beijing time on the last day of March, which in UTC is still the day before.
    void allowancesRenewAtBeijingMidnight()
    {
        QFETCH(QVariant, dailyFen);
        QFETCH(QVariant, monthlyFen);
        QFETCH(QString, error);
        // Beijing is eight hours ahead of UTC, so 16:00 UTC on 31 March is 00:00 on 1 April there.
        const qint64 midnight = QDateTime(QDate(2026, 3, 31), QTime(16, 0), Qt::UTC).toMSecsSinceEpoch();
        LocalService service;
        const QString userId
            = service.addUser(QStringLiteral("frank"), QStringLiteral("member"), memberPassword);
        QVERIFY(!userId.isEmpty());
        {
            ServiceDatabase database(service.databasePath());
            database.run("UPDATE users SET daily_limit_fen = ?2, monthly_limit_fen = ?3 WHERE id = ?1",
                { userId, dailyFen, monthlyFen });
            // Seventeen hours before midnight is 07:00 on 31 March in Beijing but 23:00 on 30
            // March in UTC. If days were counted in UTC, this use would belong to the day before
            // and the first request of the "day" row would not be refused. The 200,000 micros are
            // the 20 fen.
            database.run(
                "INSERT INTO usage_records (user_id, request_id, kind, state, created, estimated_micros, "
                "pending_micros) VALUES (?1, 'morning', 'thought', 'completed', ?2, 200000, 0)",
                { userId, midnight - 17 * 3600 * 1000 });
        }
        // The clock is set at start, which is why this test has its own service. Sign-in and the
        // first request must fit into the eight seconds before midnight, or the refusal would no
        // longer be seen.
        QVERIFY(service.start({ QStringLiteral("--now"), QString::number(midnight - 8000) }));
        ServiceClient client(service.baseUrl());
        const QString token = client.tokenFor(QStringLiteral("frank"), memberPassword);
        // The body is built anew on each call, so every attempt has its own request id.
        const auto ask = [&] {
            return client.send(QStringLiteral("/api/teach"),
                bodyOf(teachBody(QStringLiteral("点法的作用"), teachingMode::explain)), token);
        };
        const ServiceAnswer before = ask();
        QCOMPARE(before.status, 429);
        QCOMPARE(before.error(), error);
        // The macro evaluates ask() again and again, sending a new request each time, until one is
        // granted or 30 seconds have passed. Refusals are expected until the service's clock goes
        // past midnight.
        QTRY_COMPARE_WITH_TIMEOUT(ask().status, 200, 30000);
    }
};

// Supplies main() and runs the class. The moc output is included after it because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestLocalTeaching)
#include "test_local_teaching.moc"
