// The local teaching service's speech operations end to end: answers prepared for reading aloud,
// their parts spoken as WAV files the app reads, English recordings recognised, bad requests refused
// and every spoken part and recording on the bill.
#include "app/core/failures.h"
#include "app/core/json.h"
#include "app/voice/wav.h"
#include "tests/support/english_speech.h"
#include "tests/support/local_service.h"
#include "tests/support/service_client.h"

#include <QTest>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Alice and bob share the member password. Their tokens, not their passwords, tell them apart in
// the tests below.
const QString memberPassword = QStringLiteral("member-pass-1");
const QString adminPassword = QStringLiteral("admin-pass-22");
// The path of the route that cuts an answer into parts, not a prepared answer.
const QString prepared = QStringLiteral("/api/speech/prepare");
const QString synthesize = QStringLiteral("/api/speech/synthesize");
const QString transcribe = QStringLiteral("/api/speech/transcribe");
// The same text answers an unknown source, one of the wrong type, another user's and one that was
// dropped, so a client can't tell these cases apart.
const QString expired = QStringLiteral("朗读内容已过期，请重新朗读");
const QString badPart = QStringLiteral("朗读段落编号不正确");

// The title is fixed because it isn't read: a quick answer has as many parts as its text gives,
// and none when the text is blank.
Json quickAnswer(const QString &text)
{
    return Json { { "type", "quick" }, { "title", "推拿小问" }, { "text", toStd(text) } };
}

QByteArray prepareBody(const Json &answer, bool revealAnswer)
{
    return dumpJson(Json { { "answer", answer }, { "revealAnswer", revealAnswer } });
}

// The source and part are taken as JSON values so that tests can send wrong types, such as 17 for
// the source or 0.5 for the part.
QByteArray synthesizeBody(const QString &requestId, const Json &sourceId, const Json &part)
{
    return dumpJson(Json { { "requestId", toStd(requestId) }, { "sourceId", sourceId }, { "part", part },
        { "revealAnswer", false } });
}

// The audio goes in as given, without encoding, so that a test can send broken Base64.
QByteArray transcribeBody(const QString &requestId, const QByteArray &audioBase64)
{
    return dumpJson(Json { { "requestId", toStd(requestId) }, { "audio", audioBase64.toStdString() } });
}

// A WAV header as its fields say, followed by `dataBytes` bytes of quiet noise.
QByteArray wavFile(int channels, int sampleRate, int bitsPerSample, qsizetype dataBytes)
{
    QByteArray file;
    // Writes a number with its lowest byte first, as WAV requires. For 16000, which is 0x3E80,
    // four bytes come out as 80 3E 00 00.
    const auto put = [&file](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.append(char((value >> (8 * i)) & 0xFF));
    };
    file += "RIFF";
    // The RIFF size leaves out the first eight bytes of the file: 4 for "WAVE", 24 for the format
    // chunk and 8 for the data chunk's header make 36. With 32000 data bytes the field says 32036
    // and the file has 32044.
    put(quint32(36 + dataBytes), 4);
    file += "WAVEfmt ";
    // The format chunk has 16 bytes of fields, and format 1 is PCM.
    put(16, 4);
    put(1, 2);
    put(quint32(channels), 2);
    put(quint32(sampleRate), 4);
    // Bytes per second, then bytes per frame. At 16000 Hz, mono and 16 bits these are 32000 and 2,
    // which is why the tests below count 32000 data bytes as one second.
    put(quint32(sampleRate * channels * bitsPerSample / 8), 4);
    put(quint32(channels * bitsPerSample / 8), 2);
    put(quint32(bitsPerSample), 2);
    file += "data";
    put(quint32(dataBytes), 4);
    // The values run through 0 to 12 in a fixed pattern, so every run sends the same recording.
    for (qsizetype i = 0; i < dataBytes; ++i)
        file.append(char(i * 7 % 13));
    return file;
}

// Root mean square of 16-bit samples, from 0 (silence) to 32768.
double loudness(const QByteArray &pcm)
{
    double sum = 0;
    const qsizetype count = pcm.size() / 2;
    for (qsizetype i = 0; i < count; ++i) {
        // Joins two bytes, low one first. The casts to uchar keep a byte above 0x7F from spreading
        // its sign: 00 80 becomes 0x8000, which is -32768.
        const double sample = qint16(quint16(uchar(pcm[2 * i])) | quint16(uchar(pcm[2 * i + 1]) << 8));
        sum += sample * sample;
    }
    // Without samples the result is 0 instead of a division by zero.
    return count ? std::sqrt(sum / double(count)) : 0;
}

} // namespace

// Most tests first prepare an answer, which gives a source id and a number of parts, then have a
// part spoken by its index, and check alice's bill by the request id they sent. Alice does most of
// the work, bob is the other user and root1 reads the bill. All tests share one service, so
// sources and bill records pile up. That is why each test prepares its own source and uses it at
// once.
class TestLocalSpeech final : public QObject {
    Q_OBJECT

private:
    LocalService m_service;
    std::unique_ptr<ServiceClient> m_client;
    QString m_memberId;
    // This and the next two are session tokens, while m_memberId is the user id that the bill is
    // asked for.
    QString m_member;
    QString m_otherMember;
    QString m_admin;

    ServiceAnswer post(const QString &path, const QByteArray &body, const QString &token)
    {
        return m_client->send(path, body, token);
    }

    // {"parts", "sourceId"} of a prepared answer, or null when the service refused it.
    Json prepare(const Json &answer, bool revealAnswer, const QString &token)
    {
        const ServiceAnswer answered = post(prepared, prepareBody(answer, revealAnswer), token);
        // A failed QVERIFY in a helper wouldn't stop the calling test, so a refusal is logged and
        // returned as null. Callers must check is_object() before they use at(), which throws on
        // null.
        if (answered.status != 200) {
            qWarning() << "prepare answered" << answered.status << answered.body;
            return nullptr;
        }
        return answered.json();
    }

    // The member's bill records: request id to kind, of completed records only.
    QHash<QString, QString> completedKinds()
    {
        // The bill is asked for with the admin's token but holds alice's records, so what bob has
        // spoken doesn't show up here.
        const ServiceAnswer bill = m_client->send(
            QStringLiteral("/api/admin/billing?userId=") + m_memberId, std::nullopt, m_admin);
        QHash<QString, QString> kinds;
        // A copy, because the parsed answer is a temporary that is gone after this statement.
        const Json items = bill.json().at("items");
        for (const Json &item : items) {
            if (requireText(item, "state") == QStringLiteral("completed"))
                kinds.insert(requireText(item, "requestId"), requireText(item, "kind"));
        }
        return kinds;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_client = std::make_unique<ServiceClient>(m_service.baseUrl());
        m_memberId = m_service.addUser(QStringLiteral("alice"), QStringLiteral("member"), memberPassword);
        QVERIFY(!m_memberId.isEmpty());
        QVERIFY(
            !m_service.addUser(QStringLiteral("bob"), QStringLiteral("member"), memberPassword).isEmpty());
        QVERIFY(
            !m_service.addUser(QStringLiteral("root1"), QStringLiteral("admin"), adminPassword).isEmpty());
        m_member = m_client->tokenFor(QStringLiteral("alice"), memberPassword);
        m_otherMember = m_client->tokenFor(QStringLiteral("bob"), memberPassword);
        m_admin = m_client->tokenFor(QStringLiteral("root1"), adminPassword);
        QVERIFY(!m_member.isEmpty() && !m_otherMember.isEmpty() && !m_admin.isEmpty());
    }

    void lessonsAreReadByTitleSectionsAndQuiz()
    {
        const Json teach { { "requestId", "lesson-for-reading" }, { "question", "揉法是什么？" },
            { "mode", "讲解" }, { "responseMode", "thought" } };
        const ServiceAnswer lessonAnswer = post(QStringLiteral("/api/teach"), dumpJson(teach), m_member);
        QCOMPARE(lessonAnswer.status, 200);
        const Json lesson = lessonAnswer.json();
        // A reference into lesson, which must outlive it.
        const Json &sections = lesson.at("data").at("sections");
        // Each section fits one part, so the parts follow the lesson's own shape.
        for (const Json &section : sections)
            QVERIFY(
                toQString(section.at("heading").get<std::string>() + section.at("body").get<std::string>())
                    .size()
                < 190);

        // The title, each section and the quiz are one part each: a lesson with three sections
        // gives 1 + 3 + 1 = 5. Revealing the answer adds one more, making 6.
        const Json covered = prepare(lesson, false, m_member);
        QVERIFY(covered.is_object());
        QCOMPARE(covered.at("parts").get<qsizetype>(), 1 + qsizetype(sections.size()) + 1);
        QVERIFY(covered.at("sourceId").is_string());
        const Json revealed = prepare(lesson, true, m_member);
        QVERIFY(revealed.is_object());
        QCOMPARE(revealed.at("parts").get<qsizetype>(), covered.at("parts").get<qsizetype>() + 1);
        // Preparing the same lesson again with the answer shown makes a separate source, so the id
        // of the covered one doesn't lead to the answer.
        QVERIFY(revealed.at("sourceId") != covered.at("sourceId"));
    }

    void quickAnswersAreReadByParagraph_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("parts");
        // The two bullets are separated by a single line break and stay one paragraph. Only blank
        // lines divide the text, which gives three parts.
        QTest::newRow("three paragraphs") << QStringLiteral(
            "**揉法**：以手掌大鱼际吸定于施术部位。\n\n- 腕部放松\n- 前臂带动\n\n> "
            "口诀：吸定不移，轻重均匀。") << 3;
        // Lines holding only spaces or a tab count as blank, and several in a row make no empty
        // parts.
        QTest::newRow("blank lines with spaces")
            << QStringLiteral("第一段。\n  \n\n第二段。\n\t\n第三段。") << 3;
        const QString sentence = QStringLiteral("揉法要求着力部位吸定，不可摩擦。"); // 16 characters
        // 20 sentences of 16 characters are 320 in one paragraph. Two parts for them means that at
        // least one holds 160 or more.
        QTest::newRow("a long paragraph cut after sentences") << sentence.repeated(20) << 2;
        // 450 characters without any punctuation, so there is no sentence end to cut after and the
        // text must be divided anyway.
        QTest::newRow("a long sentence cut hard") << QStringLiteral("揉").repeated(450) << 3;
        // Nothing is left to say once the marks are gone. The service still accepts such an answer
        // and reports zero parts.
        QTest::newRow("only marks") << QStringLiteral("# \n\n** **\n\n- ") << 0;
        QTest::newRow("nothing") << QStringLiteral("   ") << 0;
    }

    void quickAnswersAreReadByParagraph()
    {
        QFETCH(QString, text);
        QFETCH(int, parts);
        const Json answer = prepare(quickAnswer(text), false, m_member);
        QVERIFY(answer.is_object());
        QCOMPARE(answer.at("parts").get<int>(), parts);
    }

    void spokenPartsAreWavFilesOnTheBill()
    {
        // About 100 characters, as a part of a lesson usually is.
        const QString paragraph = QStringLiteral(
            "揉法是以手掌大鱼际或掌根吸定于一定部位，做轻柔和缓的回旋揉动。操作时腕部放松，以前臂带动，"
            "压力由轻到重，均匀柔和，频率每分钟一百二十至一百六十次。");
        const Json source = prepare(quickAnswer(paragraph), false, m_member);
        QVERIFY(source.is_object());
        // With a single part, index 0 below covers the whole paragraph.
        QCOMPARE(source.at("parts").get<int>(), 1);

        const ServiceAnswer spoken = post(
            synthesize, synthesizeBody(QStringLiteral("spoken-part"), source.at("sourceId"), 0), m_member);
        QCOMPARE(spoken.status, 200);
        const Json answer = spoken.json();
        // Decoding is strict: one bad character gives an empty array, where the default would skip
        // it and hide the mistake.
        const WavAudio audio
            = readWav(QByteArray::fromBase64(QByteArray::fromStdString(answer.at("audio").get<std::string>()),
                QByteArray::AbortOnBase64DecodingErrors));
        QCOMPARE(audio.samples, WavAudio::Samples::integer);
        QCOMPARE(audio.bitsPerSample, 16);
        QCOMPARE(audio.channels, 1);
        // Converting to double first keeps the divisions from dropping the fraction. For example,
        // 480000 bytes in frames of 2 at 24000 Hz are 10 seconds.
        const double seconds = double(audio.data.size()) / audio.bytesPerFrame() / audio.sampleRate;
        QVERIFY2(seconds > 5 && seconds < 60, qPrintable(QString::number(seconds)));
        // Far below the maximum of 32768 but well above silence, so a correct header followed by
        // empty sound doesn't pass.
        QVERIFY(loudness(toSpeechPcm(audio)) > 500);
        QVERIFY(answer.at("cost").at("estimatedYuan").get<double>() > 0);
        QCOMPARE(answer.at("cost").at("pendingYuan").get<double>(), 0.0);

        // The request id chosen by the client is the key by which the record is found again.
        QCOMPARE(completedKinds().value(QStringLiteral("spoken-part")), QStringLiteral("tts"));
    }

    void partsAreOnlyForTheirOwner_data()
    {
        QTest::addColumn<bool>("otherUser");
        QTest::addColumn<QByteArray>("sourceId"); // JSON; empty for the prepared one
        QTest::addColumn<QByteArray>("part"); // JSON
        QTest::addColumn<QString>("error");
        // The inner quotes make this a JSON text, so the type is right and only the id is unknown.
        QTest::newRow("unknown source") << false << QByteArray(R"("0123abcd")") << QByteArray("0") << expired;
        QTest::newRow("not a text") << false << QByteArray("17") << QByteArray("0") << expired;
        // The source exists, but alice prepared it and bob asks for it.
        QTest::newRow("another user's") << true << QByteArray() << QByteArray("0") << expired;
        // Parts are counted from 0, so a source with two parts has 0 and 1, and 2 is the first one
        // past the end.
        QTest::newRow("past the last part") << false << QByteArray() << QByteArray("2") << badPart;
        QTest::newRow("negative part") << false << QByteArray() << QByteArray("-1") << badPart;
        // Must be refused, not rounded down to part 0.
        QTest::newRow("fractional part") << false << QByteArray() << QByteArray("0.5") << badPart;
        QTest::newRow("no part") << false << QByteArray() << QByteArray("null") << badPart;
    }

    void partsAreOnlyForTheirOwner()
    {
        QFETCH(bool, otherUser);
        QFETCH(QByteArray, sourceId);
        QFETCH(QByteArray, part);
        QFETCH(QString, error);
        // Prepared anew for each row, also where the row sends an id of its own, so that a real
        // source is there each time.
        const Json source = prepare(quickAnswer(QStringLiteral("第一段。\n\n第二段。")), false, m_member);
        QVERIFY(source.is_object());
        QCOMPARE(source.at("parts").get<int>(), 2);
        const Json id = sourceId.isEmpty() ? source.at("sourceId") : parseJson(sourceId);
        const ServiceAnswer answer
            = post(synthesize, synthesizeBody(QStringLiteral("refused-part"), id, parseJson(part)),
                otherUser ? m_otherMember : m_member);
        QCOMPARE(answer.status, 400);
        QCOMPARE(answer.error(), error);
        QVERIFY(!completedKinds().contains(QStringLiteral("refused-part")));
    }

    // Read-aloud is priced by the characters spoken, so a mark that would be read costs more.
    void markdownMarksAreNotSpoken_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("plain");
        QTest::newRow("heading") << QStringLiteral("## 揉法") << QStringLiteral("揉法");
        QTest::newRow("bold") << QStringLiteral("**揉法**：吸定") << QStringLiteral("揉法：吸定");
        QTest::newRow("bullet") << QStringLiteral("- 腕部放松") << QStringLiteral("腕部放松");
        QTest::newRow("quote") << QStringLiteral("> 口诀：吸定") << QStringLiteral("口诀：吸定");
        QTest::newRow("link") << QStringLiteral("[揉法](https://example.org/rou)") << QStringLiteral("揉法");
        QTest::newRow("code") << QStringLiteral("`揉法`") << QStringLiteral("揉法");
        // Each link ends at its own bracket, so the word between the two is kept.
        QTest::newRow("two links") << QStringLiteral("[揉法](甲)与[摩法](乙)")
                                   << QStringLiteral("揉法与摩法");
        // Only the brackets that belong to the link go. The extra one in front is ordinary text
        // and stays.
        QTest::newRow("brackets before a link") << QStringLiteral("[[揉法](甲)") << QStringLiteral("[揉法");
        // The target runs from the first round bracket to the first closing one and so takes in
        // the whole second link. Only the first label is left to be spoken.
        QTest::newRow("a target left open")
            << QStringLiteral("[揉法](甲 [摩法](乙)") << QStringLiteral("揉法");
    }

    // Has both forms spoken and compares their prices. Were the marks of "## 揉法" read, five
    // characters would be charged instead of two.
    void markdownMarksAreNotSpoken()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, plain);
        QList<double> prices;
        for (const QString &text : { markdown, plain }) {
            const Json source = prepare(quickAnswer(text), false, m_member);
            QVERIFY(source.is_object());
            QCOMPARE(source.at("parts").get<int>(), 1);
            const ServiceAnswer spoken = post(synthesize,
                synthesizeBody(QStringLiteral("priced-part"), source.at("sourceId"), 0), m_member);
            QCOMPARE(spoken.status, 200);
            prices << spoken.json().at("cost").at("estimatedYuan").get<double>();
        }
        QCOMPARE(prices[0], prices[1]);
    }

    // Each user keeps twenty prepared answers; a twenty-first drops the oldest.
    void theOldestSourceMakesRoom()
    {
        QList<Json> sources;
        // Prepared as bob, who prepares nothing in the other tests, so these are his only sources
        // and alice's aren't pushed out. The texts are numbered 0 to 20.
        for (int i = 0; i < 21; ++i) {
            sources << prepare(quickAnswer(QStringLiteral("第%1段。").arg(i)), false, m_otherMember);
            QVERIFY(sources.last().is_object());
        }
        const auto partOf = [this](const Json &source) {
            return post(synthesize, synthesizeBody(QStringLiteral("kept-part"), source.at("sourceId"), 0),
                m_otherMember);
        };
        // The first source must be gone while the second still works, which shows that exactly one
        // was dropped, and from the old end.
        const ServiceAnswer oldest = partOf(sources.first());
        QCOMPARE(oldest.status, 400);
        QCOMPARE(oldest.error(), expired);
        QCOMPARE(partOf(sources[1]).status, 200);
        QCOMPARE(partOf(sources.last()).status, 200);
    }

    void badAnswersAreRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        const QString badAnswer = QStringLiteral("朗读内容格式不正确");
        QTest::newRow("no answer") << QByteArray(R"({"revealAnswer":false})") << badAnswer;
        QTest::newRow("answer is text")
            << QByteArray(R"({"answer":"揉法","revealAnswer":false})") << badAnswer;
        QTest::newRow("neither lesson nor quick")
            << QByteArray(R"({"answer":{"title":"揉法"},"revealAnswer":false})") << badAnswer;
        // Swaps the value in the finished JSON text. The answer itself contains no "false", so
        // only revealAnswer changes, from a boolean to a text.
        QTest::newRow("revealAnswer not a boolean")
            << prepareBody(quickAnswer(QStringLiteral("揉法。")), false).replace("false", "\"yes\"")
            << QStringLiteral("是否朗读答案须为true或false");
        // Nearly the largest body: refused without its parts all being cut first.
        QTest::newRow("4 MiB of brackets") << prepareBody(quickAnswer(QString(4 * 1024 * 1024 - 100, u'[')),
            false) << QStringLiteral("朗读内容过长");
    }

    // All rows expect 400. The row of brackets stays just under 4 MiB, so the answer must come
    // from the check of the text's length and not from the body limit, which would give 413.
    void badAnswersAreRefused()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        const ServiceAnswer answer = post(prepared, body, m_member);
        QCOMPARE(answer.status, 400);
        QCOMPARE(answer.error(), error);
    }

    void englishSpeechIsRecognised()
    {
        const QByteArray recording = englishRecording("one two three four five");
        QVERIFY(!recording.isEmpty());
        const ServiceAnswer answer
            = post(transcribe, transcribeBody(QStringLiteral("dictation"), recording.toBase64()), m_member);
        QCOMPARE(answer.status, 200);
        const QString text = requireText(answer.json(), "text");
        QCOMPARE(text, text.trimmed());
        // The model hears espeak's robotic voice imperfectly, but most of the numbers come through.
        int heard = 0;
        // Counts exact words in lower case, so "Three" or "three," wouldn't count. Three of the
        // five are enough.
        for (const QString &word : text.split(QLatin1Char(' ')))
            heard += QStringList { "one", "two", "three", "four", "five" }.contains(word) ? 1 : 0;
        QVERIFY2(heard >= 3, qPrintable(text));
        QVERIFY(answer.json().at("cost").at("estimatedYuan").get<double>() > 0);
        QCOMPARE(completedKinds().value(QStringLiteral("dictation")), QStringLiteral("asr"));
    }

    void badRecordingsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("audio"); // Base64 as sent
        QTest::addColumn<QString>("error");
        const QString badData = QStringLiteral("录音数据格式不正确");
        const QString notWav = QStringLiteral("录音不是有效的WAV文件");
        const QString wrongFormat = QStringLiteral("录音格式须为16位、单声道、16000Hz的PCM");
        // The last two characters aren't in the Base64 alphabet.
        QTest::newRow("not Base64") << QByteArray("UklGRi#$") << badData;
        // The recording is a good one. A line break, which some encoders insert, is already enough
        // for a refusal.
        QTest::newRow("Base64 with a line break")
            << wavFile(1, 16000, 16, 32000).toBase64().insert(40, '\n') << badData;
        QTest::newRow("not RIFF") << QByteArray("just some words, no audio").toBase64() << notWav;
        // The RIFF header takes 12 bytes and the format chunk 24, so the first 36 end right before
        // the data chunk.
        QTest::newRow("no data chunk") << wavFile(1, 16000, 16, 32000).left(36).toBase64() << notWav;
        // A float format after the PCM one: the later one is the samples' format.
        QByteArray twoFormats = wavFile(1, 16000, 16, 32000);
        // Offset 36 lies between the format chunk and the data chunk. The length is given because
        // the literal contains zero bytes, at the first of which it would otherwise end.
        twoFormats.insert(36, QByteArray("fmt \x10\0\0\0\x03\0\x01\0\x80\x3e\0\0\0\xfa\0\0\x04\0\x20\0", 24));
        QTest::newRow("a float format after the PCM one") << twoFormats.toBase64() << wrongFormat;
        QByteArray formatAfterData = wavFile(1, 16000, 16, 32000);
        // Copies the 24 bytes of the format chunk to the end before removing them from offset 12.
        // In the other order the copy would take bytes of the data chunk.
        formatAfterData.insert(formatAfterData.size(), formatAfterData.sliced(12, 24));
        formatAfterData.remove(12, 24);
        QTest::newRow("the format after the data") << formatAfterData.toBase64() << notWav;
        // This and the next two last one second each, so the length is fine and only the format
        // can be the reason: 64000 bytes at 64000 a second, 88200 at 88200, 16000 at 16000.
        QTest::newRow("stereo") << wavFile(2, 16000, 16, 64000).toBase64() << wrongFormat;
        QTest::newRow("44.1 kHz") << wavFile(1, 44100, 16, 88200).toBase64() << wrongFormat;
        QTest::newRow("8-bit") << wavFile(1, 16000, 8, 16000).toBase64() << wrongFormat;
        // 1600 bytes at 32000 a second are 0.05 seconds, in the right format.
        QTest::newRow("0.05 s") << wavFile(1, 16000, 16, 1600).toBase64()
                                << QStringLiteral("录音太短，请重新录制。");
        // Over 1 MiB of body as well: the speech routes take more than the others.
        QTest::newRow("61 s") << wavFile(1, 16000, 16, 61 * 32000).toBase64()
                              << QStringLiteral("录音超过60秒，请缩短后重试。");
    }

    // Each refusal must give its own reason and leave no completed record. The recording of 61
    // seconds has 1952000 data bytes, about 2.6 MB in Base64, so it stays below the 4 MiB limit
    // and is refused for its length.
    void badRecordingsAreRefused()
    {
        QFETCH(QByteArray, audio);
        QFETCH(QString, error);
        const ServiceAnswer answer
            = post(transcribe, transcribeBody(QStringLiteral("bad-recording"), audio), m_member);
        QCOMPARE(answer.status, 400);
        QCOMPARE(answer.error(), error);
        QVERIFY(!completedKinds().contains(QStringLiteral("bad-recording")));
    }

    void bodiesOver4MiBAreRefused()
    {
        // The audio alone fills 4 MiB, and the JSON around it takes the body over the limit. The
        // letters are valid Base64, though no WAV file, so 413 instead of 400 shows that the size
        // is checked before the content.
        const QByteArray audio(4 * 1024 * 1024, 'A');
        const ServiceAnswer answer
            = post(transcribe, transcribeBody(QStringLiteral("huge"), audio), m_member);
        QCOMPARE(answer.status, 413);
        QCOMPARE(answer.error(), QStringLiteral("请求内容过大"));
    }

    void everyOperationNeedsAToken_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("prepare") << prepared << prepareBody(quickAnswer(QStringLiteral("揉法。")), false);
        // No source is called "abc". With a token this would be answered with 400, so the 401
        // shows that the token is checked first.
        QTest::newRow("synthesize") << synthesize << synthesizeBody(QStringLiteral("no-token"), "abc", 0);
        QTest::newRow("transcribe") << transcribe
                                    << transcribeBody(QStringLiteral("no-token"),
                                           wavFile(1, 16000, 16, 32000).toBase64());
    }

    // Only the status and the presence of some text are checked, since the wording isn't the point
    // here.
    void everyOperationNeedsAToken()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        const ServiceAnswer answer = post(path, body, QString());
        QCOMPARE(answer.status, 401);
        QVERIFY(!answer.error().isEmpty());
    }
};

// The class is defined in this source file, so the moc output for Q_OBJECT has to be included
// after it.
QTEST_MAIN(TestLocalSpeech)
#include "test_local_speech.moc"
