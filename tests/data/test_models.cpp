/*
 * Pins down how lessons, evidence, turns, quick answers, voice preferences and the app
 * configuration are read from JSON and written back. The lesson tests start from one valid lesson
 * and spoil or extend a single part of it, so a refusal can be tied to that part. Wrong content is
 * expected as a FormatFailure with a fixed message, a wrong JSON type in the stored objects mostly
 * as a TypeFailure. The round trips compare dumped bytes where the order of keys matters, and JSON
 * values elsewhere.
 */
#include "app/core/failures.h"
#include "app/data/models.h"

#include <QtTest>

namespace {

// The default cites e1, the one id that evidenceList() offers, so a section made without arguments
// passes the citation check.
Json section(Json refs = Json::array({ "e1" }))
{
    return Json { { "heading", "定义" }, { "body", "推法是……" }, { "kind", "fact" },
        { "evidence_ids", refs } };
}

Json validData()
{
    // The JSON library turns a braced list of key and value pairs into an object, but a list with
    // one string into an array, so { "e1" } becomes ["e1"].
    return Json { { "title", "推法" }, { "sections", Json::array({ section() }) },
        { "quiz",
            { { "question", "何为推法？" }, { "answer", "以指推动" }, { "evidence_ids", { "e1" } } } } };
}

std::vector<Evidence> evidenceList()
{
    return { Evidence {
        QStringLiteral("e1"), QStringLiteral("原文"), QStringLiteral("book35_p101-140.pdf"), 3 } };
}

} // namespace

class TestModels final : public QObject {
    Q_OBJECT

private slots:
    void lessonRefused_data()
    {
        // In a merge patch null removes a key, an object is merged key by key and an array
        // replaces the old one whole. So {"quiz": {"answer": 3}} keeps the question and the refs,
        // while a patch of "sections" has to spell out a full section.
        QTest::addColumn<QString>("patch"); // a JSON merge patch applied to a valid lesson
        QTest::addColumn<QString>("message");
        const QString incomplete = QStringLiteral("教学内容格式不完整");
        const QString badSection = QStringLiteral("教学段落格式错误");
        const QString uncited = QStringLiteral("教学内容缺少可核对的教材依据");
        const QString badQuiz = QStringLiteral("复习题格式错误");
        // A title of two spaces counts as missing: text is judged by what is left without the
        // blanks.
        QTest::newRow("blank title") << R"({"title": "  "})" << incomplete;
        QTest::newRow("title not text") << R"({"title": 7})" << incomplete;
        QTest::newRow("no sections") << R"({"sections": null})" << incomplete;
        QTest::newRow("empty sections") << R"({"sections": []})" << incomplete;
        QTest::newRow("section not object") << R"({"sections": ["x"]})" << badSection;
        QTest::newRow("heading missing")
            << R"({"sections": [{"body": "b", "kind": "fact", "evidence_ids": ["e1"]}]})" << badSection;
        QTest::newRow("body not text")
            << R"({"sections": [{"heading": "h", "body": 1, "kind": "fact", "evidence_ids": ["e1"]}]})"
            << badSection;
        QTest::newRow("unknown kind, valid refs")
            << R"({"sections": [{"heading": "h", "body": "b", "kind": "summary", "evidence_ids": ["e1"]}]})"
            << badSection;
        // Both the kind and the refs are wrong here. The expected message is the one for the
        // section's format, which fixes the order of the checks: kind first, citations after.
        QTest::newRow("kind before refs")
            << R"({"sections": [{"heading": "h", "body": "b", "kind": "summary", "evidence_ids": []}]})"
            << badSection;
        QTest::newRow("unknown id")
            << R"({"sections": [{"heading": "h", "body": "b", "kind": "steps", "evidence_ids": ["e9"]}]})"
            << uncited;
        QTest::newRow("number id")
            << R"({"sections": [{"heading": "h", "body": "b", "kind": "steps", "evidence_ids": [1]}]})"
            << uncited;
        QTest::newRow("empty refs")
            << R"({"sections": [{"heading": "h", "body": "b", "kind": "analogy", "evidence_ids": []}]})"
            << uncited;
        // One known id does not make up for an unknown one: e1 exists, e2 does not, and the lesson
        // is refused.
        QTest::newRow("one bad ref among good")
            << R"({"sections": [{"heading": "h", "body": "b", "kind": "fact", "evidence_ids": ["e1", "e2"]}]})"
            << uncited;
        QTest::newRow("quiz not object") << R"({"quiz": "问"})" << badQuiz;
        QTest::newRow("quiz numeric answer") << R"({"quiz": {"answer": 3}})" << badQuiz;
        QTest::newRow("quiz uncited") << R"({"quiz": {"evidence_ids": ["e9"]}})" << uncited;
        // The null removes evidence_ids from the quiz. Missing refs are reported as a lack of
        // evidence, not as a malformed quiz.
        QTest::newRow("quiz refs missing") << R"({"quiz": {"evidence_ids": null}})" << uncited;
    }

    void lessonRefused()
    {
        QFETCH(QString, patch);
        QFETCH(QString, message);
        Json data = validData();
        // The patch works in place on a fresh copy from validData(), so no row sees the change of
        // another.
        data.merge_patch(Json::parse(patch.toStdString()));
        try {
            (void)Lesson::parse(data, evidenceList());
            // QFAIL records the failure and returns from the function, so reaching this line ends
            // the row. The handler below takes a FormatFailure; an exception of another type is
            // not accepted as a refusal.
            QFAIL("the lesson was accepted");
        } catch (const FormatFailure &failure) {
            QCOMPARE(failure.message(), message);
        }
    }

    void lessonAccepted()
    {
        Json data = validData();
        // The second section cites e1 twice. Repeated ids are allowed as long as each is known.
        data["sections"].push_back(section(Json::array({ "e1", "e1" })));
        data["sections"][1]["kind"] = "mnemonic";
        const Lesson lesson = Lesson::parse(data, evidenceList());
        QCOMPARE(lesson.title(), QStringLiteral("推法"));
        QCOMPARE(lesson.sections().size(), size_t(2));
        QVERIFY(lesson.quiz());

        data["quiz"] = nullptr; // null means no quiz
        QVERIFY(!Lesson::parse(data, evidenceList()).quiz());
        // Evidence that no section cites is kept.
        std::vector<Evidence> more = evidenceList();
        // This item has no fragment page, and it is still counted: two pieces of evidence go in
        // and two come out, although the sections cite e1 alone.
        more.push_back(
            Evidence { QStringLiteral("e2"), QStringLiteral("另一段"), QStringLiteral("x.pdf"), {} });
        QCOMPARE(Lesson::parse(data, more).evidence().size(), size_t(2));
    }

    void evidencePages_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<qint64>("fragmentPage"); // -1: absent
        QTest::addColumn<QString>("bookId"); // empty: none
        QTest::addColumn<QString>("bookTitle");
        QTest::addColumn<qint64>("page"); // -1: none
        const QString book35 = QStringLiteral("推拿学");
        const QString fragment = QStringLiteral("kb/book35_p101-140.pdf");
        // The name gives the book and the page range of the fragment, and the fragment's pages
        // count from 1. The original page is first + fragmentPage - 1: page 1 gives 101, page 3
        // gives 103 and page 40 gives 140. Page 41 would give 141, past the end of the range, so
        // there is no page then, though the book is still known.
        QTest::newRow("first page") << fragment << qint64(1) << "35" << book35 << qint64(101);
        QTest::newRow("inside") << fragment << qint64(3) << "35" << book35 << qint64(103);
        QTest::newRow("last page") << fragment << qint64(40) << "35" << book35 << qint64(140);
        QTest::newRow("past the end") << fragment << qint64(41) << "35" << book35 << qint64(-1);
        QTest::newRow("zero") << fragment << qint64(0) << "35" << book35 << qint64(-1);
        QTest::newRow("negative") << fragment << qint64(-5) << "35" << book35 << qint64(-1);
        QTest::newRow("no fragment page") << fragment << qint64(-1) << "35" << book35 << qint64(-1);
        QTest::newRow("book 36") << "book36_p7-9" << qint64(2) << "36" << QStringLiteral("推拿手法学")
                                 << qint64(8);
        // The first match gives book 36 and 1 + 2 - 1 = 2. Taking the second would give book 35
        // and page 51.
        QTest::newRow("first match counts")
            << "book36_p1-2 book35_p50-60" << qint64(2) << "36" << QStringLiteral("推拿手法学") << qint64(2);
        // When the name does not match, there is no book id, and the document's own name serves as
        // the title.
        QTest::newRow("case-sensitive") << "Book35_p1-9" << qint64(1) << ""
                                        << "Book35_p1-9" << qint64(-1);
        QTest::newRow("other book") << "book37_p1-9" << qint64(1) << ""
                                    << "book37_p1-9" << qint64(-1);
        QTest::newRow("no pattern") << "讲义.pdf" << qint64(3) << "" << QStringLiteral("讲义.pdf")
                                    << qint64(-1);
        // Twenty nines do not fit in a 64-bit integer. The book is still recognised, and the page
        // is given as none instead of a wrapped number.
        QTest::newRow("huge numbers") << "book35_p99999999999999999999-99999999999999999999" << qint64(1)
                                      << "35" << book35 << qint64(-1);
    }

    void evidencePages()
    {
        QFETCH(QString, document);
        QFETCH(qint64, fragmentPage);
        QFETCH(QString, bookId);
        QFETCH(QString, bookTitle);
        QFETCH(qint64, page);
        Evidence evidence { QStringLiteral("e1"), QStringLiteral("原文"), document, {} };
        // Only -1 leaves the field unset. The rows with 0 and -5 store a real but impossible page,
        // which must lead to no original page as well.
        if (fragmentPage != -1)
            evidence.fragmentPage = fragmentPage;
        // The optional results are folded into the table's markers, an empty text and -1, so one
        // comparison covers both a value and its absence.
        QCOMPARE(evidence.bookId().value_or(QString()), bookId);
        QCOMPARE(evidence.bookTitle(), bookTitle);
        QCOMPARE(evidence.originalPage().value_or(-1), page);
    }

    void evidenceReading()
    {
        const Json object
            = Json::parse(R"({"id": "e1", "text": "t", "document": "d", "fragmentPage": null})");
        // A null page is read as absent and written as null again, so the key does not vanish on
        // the way.
        QCOMPARE(Evidence::fromJson(object).toJson(), object);
        // A page of 2.5 is not rounded and "3" is not converted: both are refused, like an id that
        // is a number.
        for (const char *bad : { R"({"id": 1, "text": "t", "document": "d"})",
                 R"({"id": "e1", "text": "t", "document": "d", "fragmentPage": 2.5})",
                 R"({"id": "e1", "text": "t", "document": "d", "fragmentPage": "3"})" })
            QVERIFY_THROWS_EXCEPTION(TypeFailure, (void)Evidence::fromJson(Json::parse(bad)));
    }

    void turnRoundTrip()
    {
        Json data = validData();
        // Neither this field nor future_field below belongs to the known lesson, yet both must
        // survive reading and writing. The keys z and a are out of alphabetical order, so a reader
        // that sorted them would change the bytes compared at the end.
        data["extra"] = { { "z", 1 }, { "a", Json::array({ true, nullptr }) } };
        data["sections"][0]["future_field"] = "保留";
        StudyTurn turn;
        turn.question = QStringLiteral("什么是推法？");
        turn.mode = teachingMode::studyCard;
        turn.lesson = std::make_shared<Lesson>(Lesson::parse(data, evidenceList()));

        const QByteArray text = dumpJson(turn.toJson());
        QVERIFY(text.startsWith(
            R"({"question":"什么是推法？","mode":"学习卡","responseMode":"thought","lesson":{"data":)"));
        const StudyTurn read = StudyTurn::fromJson(parseJson(text));
        QVERIFY(read.asLesson());
        QCOMPARE(read.asLesson()->data(), data);
        QCOMPARE(dumpJson(read.toJson()), text);
    }

    void quickTurnRoundTrip()
    {
        const QByteArray text = R"({"question":"q","mode":"讲解","responseMode":"quick",)"
                                R"("lesson":{"type":"quick","title":"t","text":"答","cost":{"total":12}}})";
        // The cost holds a key of its own, and the byte comparison demands that it comes back
        // unchanged, together with the order of all the keys.
        const StudyTurn turn = StudyTurn::fromJson(parseJson(text));
        QVERIFY(turn.asQuick());
        QCOMPARE(dumpJson(turn.toJson()), text);
    }

    void turnWithoutResponseModeIsLesson()
    {
        Json object { { "question", "q" }, { "mode", "讲解" },
            { "lesson", Lesson::parse(validData(), evidenceList()).toJson() } };
        QVERIFY(StudyTurn::fromJson(object).asLesson());
        // An unknown mode is treated like a missing one: the answer is read as a lesson.
        object["responseMode"] = "other";
        QVERIFY(StudyTurn::fromJson(object).asLesson());
        // A quick answer stored without responseMode is validated as a lesson and refused.
        object.erase("responseMode");
        object["lesson"] = { { "type", "quick" }, { "title", "" }, { "text", "x" } };
        QVERIFY_THROWS_EXCEPTION(TypeFailure, (void)StudyTurn::fromJson(object));
    }

    void turnRefused()
    {
        const Json lesson = Lesson::parse(validData(), evidenceList()).toJson();
        QVERIFY_THROWS_EXCEPTION(TypeFailure,
            (void)StudyTurn::fromJson(Json { { "question", 1 }, { "mode", "讲解" }, { "lesson", lesson } }));
        QVERIFY_THROWS_EXCEPTION(TypeFailure,
            (void)StudyTurn::fromJson(Json { { "question", "q" }, { "mode", "讲解" }, { "lesson", "x" } }));
        // The shape stays right and only the title is empty, so the refusal is a FormatFailure.
        // The two cases above have a wrong type in place of the question or the lesson and give a
        // TypeFailure.
        Json broken = lesson;
        broken["data"]["title"] = "";
        QVERIFY_THROWS_EXCEPTION(FormatFailure,
            (void)StudyTurn::fromJson(
                Json { { "question", "q" }, { "mode", "讲解" }, { "lesson", broken } }));
    }

    void quickAnswer_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("valid");
        // The title may be empty but has to be there as text; the answer's text must hold more
        // than blanks.
        QTest::newRow("empty title") << R"({"type":"quick","title":"","text":"x"})" << true;
        QTest::newRow("blank text") << R"({"type":"quick","title":"t","text":"   "})" << false;
        QTest::newRow("text missing") << R"({"type":"quick","title":"t"})" << false;
        QTest::newRow("title missing") << R"({"type":"quick","text":"x"})" << false;
        QTest::newRow("title not text") << R"({"type":"quick","title":1,"text":"x"})" << false;
        QTest::newRow("other type") << R"({"type":"lesson","title":"t","text":"x"})" << false;
        QTest::newRow("not object") << R"(["quick"])" << false;
    }

    void quickAnswer()
    {
        QFETCH(QString, json);
        QFETCH(bool, valid);
        // One body serves both kinds of row: a normal return has to be a valid row, a
        // FormatFailure an invalid one. The message is the same for each refusal, whichever field
        // was wrong.
        try {
            (void)QuickAnswer::fromJson(Json::parse(json.toStdString()));
            QVERIFY(valid);
        } catch (const FormatFailure &failure) {
            QVERIFY(!valid);
            QCOMPARE(failure.message(), QStringLiteral("快问内容未完整返回"));
        }
    }

    void quickAnswerCost()
    {
        Json object = Json::parse(R"({"type":"quick","title":"t","text":"x","cost":[1]})");
        QuickAnswer answer = QuickAnswer::fromJson(object);
        // A cost that is not an object is dropped, and the answer itself is kept. Writing it then
        // leaves the key out instead of storing null.
        QVERIFY(!answer.cost);
        QCOMPARE(dumpJson(answer.toJson()), QByteArray(R"({"type":"quick","title":"t","text":"x"})"));
        object["cost"] = { { "yuan", 0.5 } };
        QCOMPARE(QuickAnswer::fromJson(object).toJson(), object);
    }

    void voicePreferencesJson()
    {
        VoicePreferences preferences;
        // Reading aloud is the one switch that is on by default. Devices that are not chosen are
        // written as null, so the file has all seven keys from the start.
        QCOMPARE(dumpJson(preferences.toJson()),
            QByteArray(R"({"voiceInput":false,"autoRead":true,"autoSend":false,"inputDeviceId":null,)"
                       R"("inputDeviceLabel":null,"outputDeviceId":null,"outputDeviceLabel":null})"));
        preferences.inputDeviceId = QStringLiteral("mic-1");
        QCOMPARE(preferences.toJson()["inputDeviceId"], Json("mic-1"));
    }

    void appConfig()
    {
        const AppConfig builtIn = AppConfig::builtIn();
        QVERIFY(builtIn.ready());
        QCOMPARE(builtIn.agentId, QStringLiteral("server-managed"));
        QCOMPARE(builtIn.key, QStringLiteral("cloud-session"));

        // A null model and the missing fields both fall back to defaults, while the agent id given
        // here is taken over.
        const AppConfig read
            = AppConfig::fromJson(Json { { "model", nullptr }, { "agentId", "a1" } }, QString());
        QVERIFY(!read.ready()); // no key
        QCOMPARE(read.model, QStringLiteral("qwen3.7-plus"));
        QCOMPARE(read.workspace, builtIn.workspace);
        QCOMPARE(read.book35, builtIn.book35);
        // The key is a separate argument and is not part of the JSON: the six fields written must
        // not contain it. Whoever reads the configuration back has to supply the key again, as the
        // comparison below does.
        const Json written = AppConfig::fromJson(Json::object(), QStringLiteral("secret")).toJson();
        QCOMPARE(written.size(), size_t(6));
        QCOMPARE(written.begin().key(), std::string("workspace"));
        QVERIFY(!dumpJson(written).contains("secret"));
        QCOMPARE(AppConfig::fromJson(written, QStringLiteral("k")).toJson(), written);
        // A value of the wrong type is refused; the fallback to defaults covers null and missing
        // fields.
        QVERIFY_THROWS_EXCEPTION(
            TypeFailure, (void)AppConfig::fromJson(Json { { "indexId", 5 } }, QString()));
    }
};

QTEST_GUILESS_MAIN(TestModels)
#include "test_models.moc"
