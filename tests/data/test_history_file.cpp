/*
 * Checks how LocalStore reads and saves history.json: which contents are refused and with what
 * message, and that unchanged turns are saved as the very bytes they were read from. Most contents
 * are made by replacing pieces of a valid turn's text, which allows malformed JSON, odd key order
 * and escapes that no JSON writer would give. The tables feed the tests of the same name without
 * _data. The last two tests cover turns that outlive the file they came from and turns edited
 * after reading.
 */
#include "app/core/failures.h"
#include "app/data/storage.h"
#include "tests/support/file_bytes.h"
#include "tests/support/sample_history.h"
#include "tests/support/task_failure.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <tuple>

namespace {

// Expected for broken syntax and also for nesting or integers beyond the limits, which the JSON
// grammar itself would allow.
const QString notJson = QStringLiteral("学习记录不是有效的 JSON");

// nested(3) gives "[[[]]]": the number counts the arrays, and the innermost is empty.
QByteArray nested(int levels)
{
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

// Joins the items as they are, without spaces or checks, so broken items can be put in. The result
// has the layout of a saved history and can be compared with one.
QByteArray list(const QByteArrayList &items)
{
    return '[' + items.join(',') + ']';
}

// A valid lesson turn's compact text with the first `from` replaced by `to`. In
// it the lesson data's members sit at depth 5 of the file.
QByteArray lessonTurn(const QByteArray &from = {}, const QByteArray &to = {})
{
    // The text is compact, so `from` has to be written without spaces around colons and commas,
    // and it has to occur in the sample.
    QByteArray text = dumpJson(sampleHistory::lessonTurn(0, 0).toJson());
    if (!from.isEmpty())
        text.replace(text.indexOf(from), from.size(), to);
    return text;
}

// Puts the member in front of the data's own members, for example "data":{"x":1, and then the
// rest. The added comma relies on the data not being empty.
QByteArray withInData(const QByteArray &member)
{
    return lessonTurn(R"("data":{)", R"("data":{)" + member + ',');
}

// The cost is pasted in as raw text, so it may be any JSON value or no JSON at all. The two
// closing braces end the lesson and the turn.
QByteArray quickTurn(const QByteArray &cost)
{
    return R"({"question":"q","mode":"讲解","responseMode":"quick","lesson":{"type":"quick","title":"t",)"
           R"("text":"答","cost":)"
        + cost + "}}";
}

// The records of a history as reading the whole JSON tree gives them.
QByteArray treeRecords(const QByteArray &history)
{
    // The reference for savedAsRead: a full parse, then each item turned into a record and back,
    // so two histories compare equal when their records do, whatever their spelling.
    Json turns = Json::array();
    for (const Json &item : Json::parse(history.begin(), history.end()))
        turns.push_back(StudyTurn::fromJson(item).toJson());
    return dumpJson(turns);
}

} // namespace

class TestHistoryFile final : public QObject {
    Q_OBJECT

private slots:
    void refused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        // Deep enough that reading it by plain recursion could exhaust the stack, so the depth
        // limit has to stop it wherever it stands, even in values the records do not use.
        const QByteArray deep = nested(100000);
        QTest::newRow("nested 1e5 deep in lesson data") << list({ withInData(R"("x":)" + deep) }) << notJson;
        QTest::newRow("nested 1e5 deep in a quick answer's cost") << list({ quickTurn(deep) }) << notJson;
        QTest::newRow("nested 1e5 deep as a list item") << list({ lessonTurn(), deep }) << notJson;
        // The depth is reported here, not the fact that the file is no list.
        QTest::newRow("nested 1e5 deep, not a list") << R"({"x":)" + deep + '}' << notJson;
        // The list, turn, lesson and data take levels 1 to 4, so 253 arrays reach 4 + 253 = 257.
        // The table of savedAsRead has the accepted case with 252.
        QTest::newRow("one level past 256") << list({ withInData(R"("x":)" + nested(253)) }) << notJson;
        QTest::newRow("page above the signed 64-bit range")
            << list({ lessonTurn(R"("fragmentPage":1)", R"("fragmentPage":9223372036854775808)") })
            << notJson;
        // Turns into -1 if the unsigned value is converted to a signed one without a range check.
        QTest::newRow("page at the unsigned 64-bit maximum")
            << list({ lessonTurn(R"("fragmentPage":1)", R"("fragmentPage":18446744073709551615)") })
            << notJson;
        QTest::newRow("page below the signed 64-bit range")
            << list({ lessonTurn(R"("fragmentPage":1)", R"("fragmentPage":-9223372036854775809)") })
            << notJson;
        // Too big even for an unsigned 64-bit integer. It has to be refused rather than read as a
        // rounded floating-point number.
        QTest::newRow("integer past 64 bits in lesson data")
            << list({ withInData(R"("x":100000000000000000000)") }) << notJson;
        QTest::newRow("integer past the signed range in lesson data")
            << list({ withInData(R"("x":[9223372036854775808])") }) << notJson;
        QTest::newRow("integer past the signed range in a section")
            << list({ lessonTurn(R"("body":)", R"("n":{"x":9223372036854775808},"body":)") }) << notJson;
        // Values the records do not read are checked as strictly as the rest.
        QTest::newRow("missing comma in an unknown value") << list({ withInData(R"("x":[1 2])") }) << notJson;
        // As many opening as closing brackets of both kinds, so counting them is not enough; their
        // order has to be checked.
        QTest::newRow("crossed brackets in an unknown value")
            << list({ withInData(R"("x":[{]})") }) << notJson;
        QTest::newRow("bare word in an unknown value") << list({ withInData(R"("x":tru)") }) << notJson;
        QTest::newRow("bad escape in an unknown key") << list({ withInData(R"("\x":1)") }) << notJson;
        // What the one-pass reading steps over once it has what it needs is checked all the same.
        QTest::newRow("a colon where a comma belongs, after the question") << list(
            { R"({"question":"揉法":[{"x":1}],"y":{}},"z":"w","mode":"讲解","responseMode":"quick",)"
              R"("lesson":{"type":"quick","title":"t","text":"a"}})" }) << notJson;
        // A low surrogate without the high one before it stands for no character.
        QTest::newRow("lone surrogate in a question")
            << list({ lessonTurn(R"("question":")", R"("question":"\udc00)") }) << notJson;
        QTest::newRow("a second list after the first") << list({ lessonTurn() }) + " []" << notJson;
        // The first turn breaks a lesson rule and the second is malformed. The syntax failure has
        // to win although it comes later in the file.
        QTest::newRow("a turn that fails, then malformed text")
            << list({ lessonTurn(R"("kind":"fact")", R"("kind":"poem")"), withInData(R"("x":[1 2])") })
            << notJson;
        // Turns read in another order fail as they would in the usual one.
        QTest::newRow("answer before a question that is no text")
            << list({ R"({"lesson":{"type":"quick","title":"t","text":"x"},"question":1,"mode":"讲解"})" })
            << QStringLiteral("数据类型不正确：question 应为文本");
        // The valid question comes first and the number after it. Since the last one counts, the
        // turn fails.
        QTest::newRow("question repeated, the last no text")
            << list({ lessonTurn(R"("mode":)", R"("question":7,"mode":)") })
            << QStringLiteral("数据类型不正确：question 应为文本");
        // A turn read twice (once as it comes, then as a tree) unescapes its keys twice.
        const QByteArray longKey = "\"" + QByteArray(1 << 20, 'a') + "\"";
        // The object has no question at all, which fails with the same message as a question of
        // the wrong type.
        QTest::newRow("long unknown key, no answer")
            << list({ '{' + longKey + R"(:"v"})" }) << QStringLiteral("数据类型不正确：question 应为文本");
        // The lesson rules, which the reading checks without the lesson's tree.
        const QString uncited = QStringLiteral("教学内容缺少可核对的教材依据");
        const QString incomplete = QStringLiteral("教学内容格式不完整");
        const QString badSection = QStringLiteral("教学段落格式错误");
        const QString badQuiz = QStringLiteral("复习题格式错误");
        // Each rule is a name, the text to replace, its replacement and the expected message.
        // Renaming the original key to "old" or "h" leaves its value behind as an unknown member,
        // so the text stays valid JSON and the rule alone fails. The blank title holds an escaped
        // tab and a full-width space, so both have to count as blank.
        const QList<std::tuple<const char *, QByteArray, QByteArray, QString>> rules {
            { "a section citing evidence that did not come", R"(["e1","e3"])", R"(["e1","e7"])", uncited },
            { "the quiz citing none", R"(["e2"])", "[]", uncited },
            { "a citation that is no text", R"(["e2"])", "[2]", uncited },
            { "a blank title", R"("title":)", R"("title":"\t　","old":)", incomplete },
            { "no sections", R"("sections":[)", R"("sections":[],"old":[)", incomplete },
            { "sections that are no list", R"("sections":[)", R"("sections":{},"old":[)", incomplete },
            { "an unknown kind", R"("kind":"fact")", R"("kind":"story")", badSection },
            { "a section without a body", R"("body":)", R"("bodies":)", badSection },
            { "a heading that is no text", R"("heading":)", R"("heading":1,"h":)", badSection },
            { "a quiz that is no object", R"("quiz":)", R"("quiz":"q","old":)", badQuiz },
            { "a quiz without an answer", R"("answer":)", R"("answers":)", badQuiz },
        };
        // A valid turn comes first, so one bad turn later in the list is enough to refuse the
        // history.
        for (const auto &[name, from, to, message] : rules)
            QTest::newRow(name) << list({ lessonTurn(), lessonTurn(from, to) }) << message;
        // The response mode is taken out of its place and added at the end, after the closing
        // brace is cut off. The answer has the form of a lesson by the time the turn turns out to
        // be a quick one.
        QTest::newRow("quick kind after a lesson") << list(
            { lessonTurn(R"("responseMode":"thought",)", "").chopped(1) + R"(,"responseMode":"quick"})" })
                                                   << QStringLiteral("快问内容未完整返回");
    }

    // The whole history is refused, and with it every later save (see test_storage).
    void refused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryDir folder;
        LocalStore store(folder.path());
        // Written straight to disk, not through the store, so that the content can be malformed.
        writeBytes(store.path(QStringLiteral("history.json")), content);
        // The reason within the message that names the file (see test_storage).
        const QString failure = taskFailure::messageOf(store.loadHistory());
        // The full-width brackets are part of the comparison, so the reason has to match from
        // start to end and not just in part.
        QVERIFY2(failure.contains(u'（' + message + u'）'), qPrintable(failure));
        QVERIFY(!store.historyReadable());
    }

    // `content` is the file to read and `saved` the exact file expected after saving. They differ
    // where space or a byte order mark lies outside the turns.
    void savedAsRead_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("saved");

        // Builds a turn with the answer before the question and the mode, plus an unknown member
        // in between.
        Json answerFirst = Json::object();
        answerFirst["lesson"] = sampleHistory::lessonTurn(0, 1).toJson()["lesson"];
        answerFirst["extra"] = { { "z", 1 }, { "a", Json::array({ true, nullptr, 1.5 }) } };
        answerFirst["mode"] = "复习";
        answerFirst["question"] = "先答后问";
        // Unlike lessonTurn, the chained replace calls change every occurrence and not just the
        // first.
        const QByteArray unknownKeys
            = lessonTurn(R"("sections":[{)", R"("sections":[{"future":{"k":[]},)")
                  .replace(R"("fragmentPage":1)", R"("fragmentPage":1,"scan":"p1.png")")
                  .replace(R"("data":{)", R"("note":null,"data":{)");
        const QByteArrayList odd { dumpJson(answerFirst), unknownKeys };
        QTest::newRow("odd key order, unknown keys at every level") << list(odd) << list(odd);

        // Line breaks inside a turn belong to its bytes and are kept; those between turns are
        // dropped for a plain comma.
        const QByteArray indented
            = QByteArray::fromStdString(sampleHistory::lessonTurn(0, 2).toJson().dump(2));
        QTest::newRow("space between and inside turns") << "[\n  " + indented + " ,\n" + indented + "\n]\n"
                                                        << list({ indented, indented });

        const QByteArray escaped = lessonTurn(R"("question":")", R"("question":"\u63a8\"\n\/)")
                                       .replace(R"("mode":)", R"("mo\u0064e":)")
                                       .replace(R"("text":"（)", R"("text":"\u63a8\t（)");
        QTest::newRow("escapes in texts and keys") << list({ escaped }) << list({ escaped });

        const QByteArray repeated = lessonTurn(R"("question":)", R"("question":"先写的","question":)");
        QTest::newRow("repeated key, the last counts") << list({ repeated }) << list({ repeated });

        // 4 + 252 = 256, the deepest nesting accepted.
        const QByteArray deepest = withInData(R"("x":)" + nested(252));
        QTest::newRow("nesting at 256") << list({ deepest }) << list({ deepest });

        // The floats are here for their spelling: writing the parsed numbers again could turn 1e2
        // into 100.0.
        const QByteArray ends = withInData(R"("low":-9223372036854775808,"floats":[-0,1e2,0.1])")
                                    .replace(R"("fragmentPage":1)", R"("fragmentPage":9223372036854775807)");
        QTest::newRow("integers at the ends of the signed range") << list({ ends }) << list({ ends });

        // The mark is skipped when reading and not written back.
        QTest::newRow("byte order mark") << "\xEF\xBB\xBF" + list({ lessonTurn() }) << list({ lessonTurn() });

        QByteArray longKeys
            = lessonTurn(R"("lesson":)", "\"" + QByteArray(1 << 20, 'k') + "\":1,\"lesson\":");
        // Cuts off the closing brace to add the response mode as the last member, after the
        // answer.
        longKeys = longKeys.chopped(1) + R"(,"responseMode":"thought"})";
        QTest::newRow("long keys in a turn read twice")
            << list({ longKeys, longKeys }) << list({ longKeys, longKeys });

        // The parser reads up to 64 bytes past the end of the text: a file that ends
        // too near the end of a page is not mapped.
        const QByteArray turn = list({ lessonTurn() });
        // Spaces in front put the end of the text where it is wanted. With pages of 4096 bytes,
        // 8128 bytes leave exactly 64 to the end of the page and 8129 leave 63; 8192 fill the page
        // and 8193 begin another.
        for (const qsizetype size : { 8192 - 64, 8192 - 63, 8192 - 1, 8192, 8192 + 1 })
            QTest::addRow("%lld bytes, the history at the end", qlonglong(size))
                << QByteArray(size - turn.size(), ' ') + turn << turn;

        const QByteArray escapedLesson = lessonTurn(R"("title":"第)", R"("title":"\u7b2c\"\n)")
                                             .replace(R"("kind":"fact")", R"("kind":"f\u0061ct")")
                                             .replace(R"(["e2"])", R"(["e\u0032"])")
                                             .replace(R"("evidence_ids":)", R"("evidence_\u0069ds":)");
        QTest::newRow("escapes in lesson data") << list({ escapedLesson }) << list({ escapedLesson });
        // A null quiz is accepted, while the table of refused has a quiz of another type failing.
        // The original quiz stays behind as "old".
        const QByteArray noQuiz = lessonTurn(R"("quiz":)", R"("quiz":null,"old":)");
        const QByteArray titleTwice = lessonTurn(R"("title":)", R"("title":"先写的","title":)");
        QTest::newRow("no quiz, a title repeated")
            << list({ noQuiz, titleTwice }) << list({ noQuiz, titleTwice });

        const QByteArray kindLast = quickTurn(R"({"yuan":0.5})").replace(R"("responseMode":"quick",)", "");
        // The quick answer has already gone by when the mode that explains it is read.
        const QByteArray quickKindLast = kindLast.chopped(1) + R"(,"responseMode":"quick"})";
        QTest::newRow("quick kind after the answer") << list({ quickKindLast }) << list({ quickKindLast });
    }

    // Unchanged turns are saved as the bytes they were read from, by any store.
    void savedAsRead()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, saved);
        QTemporaryDir folder;
        LocalStore store(folder.path());
        writeBytes(store.path(QStringLiteral("history.json")), content);
        const std::vector<StudyTurn> turns = QCoro::waitFor(store.loadHistory());
        // The records are compared with those of a full parse, so a slip in the fast reading shows
        // up even if the bytes are copied correctly.
        QCOMPARE(dumpJson(sampleHistory::historyJson(turns)), treeRecords(saved));
        // Turns with a quick answer have no lesson and are passed over. For the others the title
        // has to agree with the one in the lesson's data, also when it is repeated or escaped.
        for (const StudyTurn &turn : turns) {
            if (const Lesson *lesson = turn.asLesson())
                QCOMPARE(lesson->title(), requireText(lesson->data(), "title"));
        }

        // This store has not read the history, so the saved bytes have to come from the turns
        // themselves.
        LocalStore other(folder.path() + QStringLiteral("/other"));
        QCoro::waitFor(other.saveHistory(turns));
        QCOMPARE(readBytes(other.path(QStringLiteral("history.json"))), saved);
    }

    // The turns read keep their texts in the file's bytes; a save renames a new file
    // over that one, and the turns are saved from those bytes again.
    void readTextsOutliveTheirFile()
    {
        const QByteArray content = list({ lessonTurn(), lessonTurn(R"("question":")", R"("question":"又)") });
        QTemporaryDir folder;
        LocalStore store(folder.path());
        writeBytes(store.path(QStringLiteral("history.json")), content);
        const std::vector<StudyTurn> turns = QCoro::waitFor(store.loadHistory());
        // Leaves a file with the second turn alone, so the first one's bytes are no longer in the
        // file at this path.
        QCoro::waitFor(store.saveHistory({ turns.back() }));
        QCoro::waitFor(store.saveHistory(turns));
        QCOMPARE(readBytes(store.path(QStringLiteral("history.json"))), content);
        // The text of the first turn has to stay readable too, after two saves have replaced the
        // file it was read from.
        QCOMPARE(turns.front().asLesson()->evidence().front().text.toString(),
            QString::fromStdString(sampleHistory::passage(0, 3)));
    }

    // Whether a turn is saved from its old bytes is decided turn by turn: editing one must not
    // cause its neighbours to be rewritten or an edit to be lost.
    void changedTurnsAreWrittenAfresh()
    {
        const QByteArray first = lessonTurn(R"("data":{)", R"("data":{"x":1,)");
        const QByteArray second = lessonTurn(R"("question":)", R"("extra":2,"question":)");
        QTemporaryDir folder;
        LocalStore store(folder.path());
        // The same text twice: the second turn stays as it is and the third is edited, so equal
        // bytes must not tie the two together.
        writeBytes(store.path(QStringLiteral("history.json")), list({ first, second, second }));
        std::vector<StudyTurn> turns = QCoro::waitFor(store.loadHistory());
        turns[0].question = QStringLiteral("改过的问题");
        turns[2].mode = teachingMode::review;
        QCoro::waitFor(store.saveHistory(turns));
        // Turns 0 and 2 are expected as a fresh dump of their records, and turn 1 as the bytes it
        // was read from, with its unknown "extra" member.
        QCOMPARE(readBytes(store.path(QStringLiteral("history.json"))),
            list({ dumpJson(turns[0].toJson()), second, dumpJson(turns[2].toJson()) }));
    }
};

QTEST_GUILESS_MAIN(TestHistoryFile)
#include "test_history_file.moc"
