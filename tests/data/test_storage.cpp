/*
 * Tests the store's files for history, response mode, voice preferences and configuration against
 * real temporary folders. Saves and loads are tasks that may be started without waiting, so
 * several tests check their order and that they work on the data as it was at the call. The files
 * differ in how they take damage: a broken history blocks later saves, an odd response mode falls
 * back to the quick one, and broken voice preferences or configuration make the load fail.
 * Expected contents are compared byte by byte, which fixes the format on disk as well.
 */
#include "app/core/failures.h"
#include "app/core/secrets.h"
#include "app/data/storage.h"
#include "tests/support/file_bytes.h"
#include "tests/support/sample_history.h"
#include "tests/support/task_failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// Lets the type be used as a column of a test table, where values are stored by their meta type
// and fetched by QFETCH.
Q_DECLARE_METATYPE(VoicePreferences)

namespace {

const QString corruptMessage = QStringLiteral("原学习记录损坏，已阻止覆盖");

// The expected file content is built from the turns by the sample helper and not by the store, so
// a fault in the store's own writing cannot hide in both sides of a comparison.
QByteArray historyBytes(const std::vector<StudyTurn> &turns)
{
    return dumpJson(sampleHistory::historyJson(turns));
}

} // namespace

class TestStorage final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The secret key of this platform lives under the config home; keep it in the test's folder.
        QVERIFY(m_configHome.isValid());
        // Qt Test runs initTestCase() before the other tests, so the variable is set before the
        // first secret is protected. Set later, the key could be made in the real home of the
        // user.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configHome.path()));
    }

    void newFolderGivesDefaultsAndFirstSaveCreatesIt()
    {
        QTemporaryDir root;
        // Neither this folder nor its parent exists. The three loads must return defaults without
        // creating anything, and the first save has to make the whole path.
        const QString folder = root.path() + QStringLiteral("/accounts/0123abcd-0000-4000-8000-00000000abcd");
        LocalStore store(folder);
        QVERIFY(QCoro::waitFor(store.loadHistory()).empty());
        QCOMPARE(QCoro::waitFor(store.loadResponseMode()), responseMode::quick);
        QCOMPARE(QCoro::waitFor(store.loadVoicePreferences()), VoicePreferences {});
        QVERIFY(!QFileInfo::exists(folder));

        const auto turns = sampleHistory::history(1, 5, true);
        QCoro::waitFor(store.saveHistory(turns));
        QCOMPARE(readBytes(store.path(QStringLiteral("history.json"))), historyBytes(turns));
        LocalStore reopened(folder);
        QCOMPARE(historyBytes(QCoro::waitFor(reopened.loadHistory())), historyBytes(turns));
        // The temporary name used while saving must be gone after a successful save.
        QVERIFY(!QFileInfo::exists(store.path(QStringLiteral("history.json.tmp"))));
    }

    void emptyHistoryStaysWritable()
    {
        QTemporaryDir folder;
        LocalStore store(folder.path());
        writeBytes(store.path(QStringLiteral("history.json")), "[]");
        // An empty list is a valid history. It must not be confused with a damaged file, which
        // would also give no turns but blocks saving.
        QVERIFY(QCoro::waitFor(store.loadHistory()).empty());
        QVERIFY(store.historyReadable());
        // waitFor throws if the save is refused, so finishing this line is the check.
        QCoro::waitFor(store.saveHistory(sampleHistory::history(1, 1)));
    }

    // The load names the file, so that a learner who cannot enter knows what to move
    // aside; every later save is refused and the file stays as it was.
    void unreadableHistoryBlocksEverySave_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message"); // the reason, checked when given

        // The damage is done in the JSON, since a lesson citing an unknown id could not be built
        // by parsing. Here e2 is fine and e9 is not, and that one id makes the whole history
        // unreadable.
        Json unknownEvidence = sampleHistory::lessonTurn(0, 0).toJson();
        unknownEvidence["lesson"]["data"]["sections"][1]["evidence_ids"] = Json::array({ "e2", "e9" });
        QTest::newRow("unknown evidence id")
            << dumpJson(Json::array({ unknownEvidence })) << QStringLiteral("教学内容缺少可核对的教材依据");
        QTest::newRow("bad JSON") << QByteArray(R"([{"question":)")
                                  << QStringLiteral("学习记录不是有效的 JSON");
        QTest::newRow("not a list") << QByteArray(R"({"question":"q"})") << QString();
        QTest::newRow("turn not an object") << QByteArray("[1]") << QString();
        // Empty content is the marker for a folder in place of the file; the test creates it with
        // mkdir.
        QTest::newRow("file is a folder") << QByteArray() << QStringLiteral("无法读取文件 history.json");
    }

    void unreadableHistoryBlocksEverySave()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryDir folder;
        LocalStore store(folder.path());
        const QString file = store.path(QStringLiteral("history.json"));
        if (content.isEmpty())
            QVERIFY(QDir().mkdir(file));
        else
            writeBytes(file, content);

        const QString failure = taskFailure::messageOf(store.loadHistory());
        // The message is this prefix with the full path, then the reason in full-width brackets,
        // then the advice to move or mend the file.
        const QString named
            = QStringLiteral("学习记录文件无法读取：%1（").arg(QDir::toNativeSeparators(file));
        QVERIFY2(failure.startsWith(named), qPrintable(failure));
        QVERIFY2(failure.endsWith(QStringLiteral("）。原文件已原样保留，移走或修复后即可重新打开。")),
            qPrintable(failure));
        // Cuts off the prefix and takes the text up to the first closing bracket. From
        // "…history.json（学习记录不是有效的 JSON）。…" this leaves 学习记录不是有效的 JSON. The rows with no fixed
        // reason skip it.
        if (!message.isEmpty())
            QCOMPARE(failure.sliced(named.size()).section(u'）', 0, 0), message);
        QVERIFY(!store.historyReadable());
        // Saving an empty history is refused too, so clearing the records cannot wipe a file that
        // might still be mended.
        QCOMPARE(taskFailure::messageOf<StateFailure>(store.saveHistory({})), corruptMessage);
        QCOMPARE(taskFailure::messageOf<StateFailure>(store.saveHistory(sampleHistory::history(1, 2))),
            corruptMessage);

        // In the folder row the folder must still be there, and readBytes gives nothing for it,
        // which equals the row's empty content.
        QCOMPARE(QFileInfo(file).isDir(), content.isEmpty());
        QCOMPARE(readBytes(file), content);
        QVERIFY(!QFileInfo::exists(file + QStringLiteral(".tmp")));
    }

    void failedWriteDoesNotStopTheNext()
    {
        QTemporaryDir folder;
        LocalStore store(folder.path());
        const QString file = store.path(QStringLiteral("history.json"));
        const auto kept = sampleHistory::history(1, 2);
        QCoro::waitFor(store.saveHistory(kept));

        // A folder that takes the temporary name makes the write fail before the real file is
        // touched, without any need to change permissions.
        QVERIFY(QDir().mkdir(file + QStringLiteral(".tmp")));
        const QString failure
            = taskFailure::messageOf<FileSystemFailure>(store.saveHistory(sampleHistory::history(2, 2)));
        QVERIFY2(failure.startsWith(QStringLiteral("无法保存文件 history.json：")), qPrintable(failure));
        // The earlier history is still whole after the failed save, so the target is not opened or
        // cut short before the new text is complete.
        QCOMPARE(readBytes(file), historyBytes(kept));

        QVERIFY(QDir(file + QStringLiteral(".tmp")).removeRecursively());
        const auto next = sampleHistory::history(3, 2);
        // The same store saves again. A failed write, unlike a failed load, must not leave it
        // blocked or stop the work that follows.
        QCoro::waitFor(store.saveHistory(next));
        QCOMPARE(readBytes(file), historyBytes(next));
    }

    // Saves reuse the text of unchanged turns; every change must still reach the file.
    void resavedHistoryFollowsEveryChange()
    {
        QTemporaryDir folder;
        LocalStore store(folder.path());
        auto turns = sampleHistory::history(1, 6, true);
        QCoro::waitFor(store.saveHistory(turns));
        // The first save has filled what the store remembers of each turn. Now a question, a mode
        // and an answer change one at a time, since reusing old text for any of them would leave a
        // stale turn in the file.
        turns[0].question = QStringLiteral("改过的问题");
        turns[1].mode = teachingMode::review;
        turns[2].lesson = sampleHistory::lessonTurn(2, 2).lesson;
        // Both turns now point to the same answer object while their questions differ, so
        // remembered text may not be looked up by the answer alone.
        turns[3].lesson = turns[5].lesson; // one answer in two turns
        // Removing one turn moves the later ones forward, and adding one below restores the old
        // count. Neither the position nor the number of turns can tell that nothing changed.
        turns.erase(turns.begin() + 4);
        turns.push_back(sampleHistory::quickTurn(2, 7));
        QCoro::waitFor(store.saveHistory(turns));
        QCOMPARE(readBytes(store.path(QStringLiteral("history.json"))), historyBytes(turns));
    }

    void saveTakesTheTurnsAsTheyAreAtTheCall()
    {
        QTemporaryDir folder;
        LocalStore store(folder.path());
        auto turns = sampleHistory::history(1, 3);
        const QByteArray expected = historyBytes(turns);
        // The task is not awaited yet. The edits below happen while it may still be running, and
        // the expected bytes were taken before them.
        auto saving = store.saveHistory(turns);
        turns.front().question = QStringLiteral("改过的问题");
        turns.push_back(sampleHistory::quickTurn(1, 9));
        QCoro::waitFor(saving);
        QCOMPARE(readBytes(store.path(QStringLiteral("history.json"))), expected);
    }

    // The study page may drop the store while its work is in flight.
    void workInFlightOutlivesTheStore()
    {
        QTemporaryDir folder;
        const auto turns = sampleHistory::history(1, 50);
        // Differs from the defaults, so a load that overtook the save would be noticed.
        const VoicePreferences voice { true, false, true, QStringLiteral("mic-1"),
            QStringLiteral("USB 麦克风"), QStringLiteral("spk-1"), QStringLiteral("耳机") };
        auto store = std::make_unique<LocalStore>(folder.path());
        auto savingHistory = store->saveHistory(turns);
        auto savingVoice = store->saveVoicePreferences(voice);
        // Started right after the save without waiting for it, this load must still return the
        // saved values: the work on the files runs in the order of the calls.
        auto loadingVoice = store->loadVoicePreferences();
        // Destroys the store while the three tasks may be unfinished. They must own whatever they
        // still need, because nothing here keeps the store alive.
        store.reset();
        QCoro::waitFor(savingHistory);
        QCoro::waitFor(savingVoice);
        QCOMPARE(QCoro::waitFor(loadingVoice), voice);

        LocalStore reopened(folder.path());
        QCOMPARE(historyBytes(QCoro::waitFor(reopened.loadHistory())), historyBytes(turns));
    }

    void responseModeFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("mode");
        QTest::newRow("thought") << QByteArray(R"({"responseMode":"thought"})") << responseMode::thought;
        QTest::newRow("quick") << QByteArray(R"({"responseMode":"quick"})") << responseMode::quick;
        // The mode is compared exactly, capitals included. Unknown, missing or wrongly typed
        // values give the quick mode and no failure.
        QTest::newRow("capital Thought")
            << QByteArray(R"({"responseMode":"Thought"})") << responseMode::quick;
        QTest::newRow("no mode") << QByteArray("{}") << responseMode::quick;
        QTest::newRow("not a text") << QByteArray(R"({"responseMode":1})") << responseMode::quick;
        QTest::newRow("not an object") << QByteArray(R"(["thought"])") << responseMode::quick;
    }

    void responseModeFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, mode);
        QTemporaryDir folder;
        LocalStore store(folder.path());
        writeBytes(store.path(QStringLiteral("learning-preferences.json")), content);
        QCOMPARE(QCoro::waitFor(store.loadResponseMode()), mode);
    }

    void saveResponseMode()
    {
        QTemporaryDir folder;
        LocalStore store(folder.path());
        const QString file = store.path(QStringLiteral("learning-preferences.json"));
        // Reading forgives an unknown mode, saving does not: it is refused before a file is
        // created.
        QCOMPARE(taskFailure::messageOf<ArgumentFailure>(store.saveResponseMode(QStringLiteral("Thought"))),
            QStringLiteral("回答模式不正确"));
        QVERIFY(!QFileInfo::exists(file));

        QCoro::waitFor(store.saveResponseMode(responseMode::thought));
        QCOMPARE(readBytes(file), QByteArray(R"({"responseMode":"thought"})"));
        QCOMPARE(QCoro::waitFor(store.loadResponseMode()), responseMode::thought);
    }

    void voicePreferencesFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<VoicePreferences>("expected");
        const VoicePreferences defaults;
        // Same as the defaults but for reading aloud. A missing autoRead means on, while a key
        // that is there with anything but true means off, so the two sets tell these cases apart.
        const VoicePreferences autoReadOff { false, false, false, {}, {}, {}, {} };
        const VoicePreferences allOn { true, true, true, QStringLiteral("usb-1"),
            QStringLiteral("USB 麦克风"), QStringLiteral("hdmi-1"), QStringLiteral("显示器扬声器") };

        QTest::newRow("empty object") << QByteArray("{}") << true << defaults;
        QTest::newRow("autoRead null") << QByteArray(R"({"autoRead":null})") << true << autoReadOff;
        QTest::newRow("autoRead false") << QByteArray(R"({"autoRead":false})") << true << autoReadOff;
        // The number 1 and the text "true" are not the JSON value true, so each of these switches
        // is off.
        QTest::newRow("switches not true")
            << QByteArray(R"({"voiceInput":"yes","autoRead":1,"autoSend":"true"})") << true << autoReadOff;
        QTest::newRow("devices null")
            << QByteArray(R"({"inputDeviceId":null,"inputDeviceLabel":null})") << true << defaults;
        QTest::newRow("all set") << dumpJson(allOn.toJson()) << true << allOn;
        // Devices are stricter than switches: null or missing means none chosen, but a number or a
        // flag makes the whole file unreadable. The expected value is not looked at in such rows.
        QTest::newRow("device id a number") << QByteArray(R"({"inputDeviceId":3})") << false << defaults;
        QTest::newRow("device label a flag")
            << QByteArray(R"({"inputDeviceLabel":true})") << false << defaults;
        QTest::newRow("speaker id a number") << QByteArray(R"({"outputDeviceId":3})") << false << defaults;
        QTest::newRow("not an object") << QByteArray("[]") << false << defaults;
        QTest::newRow("bad JSON") << QByteArray(R"({"voiceInput":)") << false << defaults;
    }

    void voicePreferencesFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, readable);
        QFETCH(VoicePreferences, expected);
        QTemporaryDir folder;
        LocalStore store(folder.path());
        writeBytes(store.path(QStringLiteral("voice-preferences.json")), content);
        if (readable)
            QCOMPARE(QCoro::waitFor(store.loadVoicePreferences()), expected);
        else
            QVERIFY(!taskFailure::messageOf<Failure>(store.loadVoicePreferences()).isEmpty());
    }

    void loadAfterSaveReadsTheSavedVoicePreferences()
    {
        QTemporaryDir folder;
        LocalStore store(folder.path());
        const VoicePreferences first { true, false, false, QStringLiteral("mic-a"),
            QStringLiteral("麦克风 A"), std::nullopt, std::nullopt };
        const VoicePreferences last { false, true, true, QStringLiteral("mic-b"), std::nullopt,
            QStringLiteral("spk-b"), QStringLiteral("扬声器 B") };
        // Neither save is awaited before the load starts. The second leaves the label of the
        // microphone empty where the first has one, so a mix of both would show.
        auto savingFirst = store.saveVoicePreferences(first);
        auto savingLast = store.saveVoicePreferences(last);
        QCOMPARE(QCoro::waitFor(store.loadVoicePreferences()), last);
        // The load ran after both saves, so they have to be finished by now without being waited
        // for.
        QVERIFY(savingFirst.isReady() && savingLast.isReady());
        QCOMPARE(readBytes(store.path(QStringLiteral("voice-preferences.json"))), dumpJson(last.toJson()));
    }

    void loadConfig()
    {
        QTemporaryDir folder;
        LocalStore store(folder.path());
        // With no files at all the load succeeds, with default settings and an empty key.
        const AppConfig defaults = QCoro::waitFor(store.loadConfig());
        QCOMPARE(
            dumpJson(defaults.toJson()), dumpJson(AppConfig::fromJson(Json::object(), QString()).toJson()));
        QCOMPARE(defaults.key, QString());

        writeBytes(store.path(QStringLiteral("config.json")), R"({"agentId":"agent-1","model":null})");
        // The key has a file of its own and is stored in protected form, so the test writes what
        // protectSecret() returns. The non-ASCII characters check the way through UTF-8 and back.
        writeBytes(store.path(QStringLiteral("bailian-key.dpapi")),
            protectSecret(QStringLiteral("sk-密钥")).toUtf8());
        const AppConfig config = QCoro::waitFor(store.loadConfig());
        QCOMPARE(config.agentId, QStringLiteral("agent-1"));
        QCOMPARE(config.model, defaults.model);
        QCOMPARE(config.key, QStringLiteral("sk-密钥"));

        // The key file is still good at this point, so the TypeFailure comes from the
        // configuration being a list.
        writeBytes(store.path(QStringLiteral("config.json")), "[]");
        QVERIFY(!taskFailure::messageOf<TypeFailure>(store.loadConfig()).isEmpty());
        // Makes the configuration valid again first; otherwise the next load could fail on it and
        // say nothing about the key file.
        writeBytes(store.path(QStringLiteral("config.json")), "{}");
        writeBytes(store.path(QStringLiteral("bailian-key.dpapi")), "bm90IHByb3RlY3RlZA==");
        QVERIFY(!taskFailure::messageOf<StateFailure>(store.loadConfig()).isEmpty());
    }

private:
    // As a member it outlives the single tests and removes its folder when the test object is
    // destroyed, so the config home set in initTestCase() stays valid throughout.
    QTemporaryDir m_configHome;
};

QTEST_GUILESS_MAIN(TestStorage)
#include "test_storage.moc"
