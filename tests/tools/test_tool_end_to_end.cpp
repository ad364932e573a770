#include "app/data/models.h"
#include "tests/support/local_service.h"
#include "tests/support/test_paths.h"

#include <QProcess>
#include <QtTest>

namespace {

// Blanks at both ends: the password is sent exactly as typed.
const QString password = QStringLiteral(" 揉按 secret 9 ");

struct ToolRun {
    int exitCode = -1;
    QString output;
    QString errors;
};

} // namespace

class TestToolEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void quickAnswer();
    void lesson();
    void wrongPassword();
    void badUsage_data();
    void badUsage();

private:
    ToolRun _run(const QStringList &arguments, const QByteArray &input);
    QStringList _signedIn(const QString &username) const;

    LocalService m_service;
};

void TestToolEndToEnd::initTestCase()
{
    QVERIFY(m_service.start());
    QVERIFY(!m_service.addUser(QStringLiteral("learner7"), QStringLiteral("member"), password).isEmpty());
}

ToolRun TestToolEndToEnd::_run(const QStringList &arguments, const QByteArray &input)
{
    QProcess tool;
    tool.start(testPaths::toolProgram(), arguments);
    tool.write(input);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(60000)) {
        tool.kill();
        tool.waitForFinished();
    }
    return { tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
        QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError()) };
}

QStringList TestToolEndToEnd::_signedIn(const QString &username) const
{
    return { QStringLiteral("ask"), QStringLiteral("--base-url"), m_service.baseUrl().toString(),
        QStringLiteral("--ca-file"), testPaths::tlsDirectory() + QStringLiteral("/ca.pem"),
        QStringLiteral("--username"), username };
}

void TestToolEndToEnd::quickAnswer()
{
    // The user name is trimmed as the login form does; the line end of the password is not part of it.
    const ToolRun run = _run(_signedIn(QStringLiteral("  learner7 ")) << QStringLiteral("一指禅推法怎么练？"),
        password.toUtf8() + "\r\n");
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QVERIFY(run.errors.contains(QStringLiteral("正在检索教材…")));

    const qsizetype lastLine = run.output.lastIndexOf(u'\n', -2);
    QVERIFY(lastLine > 0);
    const QuickAnswer answer
        = QuickAnswer::fromJson(Json::parse(run.output.sliced(lastLine + 1).toStdString()));
    // The deltas went out one by one, in order, before the answer's JSON.
    QCOMPARE(run.output.first(lastLine), answer.text);
}

void TestToolEndToEnd::lesson()
{
    const ToolRun run = _run(_signedIn(QStringLiteral("learner7"))
            << QStringLiteral("--thought") << QStringLiteral("--mode") << QStringLiteral("学习卡")
            << QStringLiteral("滚法的动作要领是什么？"),
        password.toUtf8() + "\n");
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QCOMPARE(run.errors, QStringLiteral("正在梳理知识并核对讲解…\n"));
    QCOMPARE(run.output.count(u'\n'), 1);
    const Lesson lesson = Lesson::fromJson(Json::parse(run.output.toStdString()));
    QVERIFY(!lesson.title().trimmed().isEmpty());
}

void TestToolEndToEnd::wrongPassword()
{
    const ToolRun run = _run(_signedIn(QStringLiteral("learner7")) << QStringLiteral("推拿是什么？"),
        password.trimmed().toUtf8() + "\n");
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errors, QStringLiteral("用户名或密码不正确\n"));
    QVERIFY(run.output.isEmpty());
}

void TestToolEndToEnd::badUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("no user name") << QStringList { "ask", "推拿是什么？" };
    QTest::newRow("no question") << QStringList { "ask", "--username", "learner7" };
    QTest::newRow("two questions") << QStringList { "ask", "--username", "learner7", "一", "二" };
    QTest::newRow("unknown command") << QStringList { "teach", "--username", "learner7", "推拿是什么？" };
    QTest::newRow("unknown mode") << QStringList { "ask", "--username", "learner7", "--mode", "总结",
        "推拿是什么？" };
    QTest::newRow("unknown option") << QStringList { "ask", "--username", "learner7", "--fast",
        "推拿是什么？" };
}

void TestToolEndToEnd::badUsage()
{
    QFETCH(QStringList, arguments);
    const ToolRun run = _run(arguments, password.toUtf8() + "\n");
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.errors.startsWith(QStringLiteral("用法：palmcraft-tool ask")));
    QVERIFY(run.output.isEmpty());
}

QTEST_GUILESS_MAIN(TestToolEndToEnd)
#include "test_tool_end_to_end.moc"
