// The arguments as the app receives them: UTF-8 passes unchanged, anything else
// becomes empty instead of text with replacement characters.

#include "app/platform/process_arguments.h"

#include <QtTest>

#include <string>
#include <vector>

class TestProcessArguments final : public QObject {
    Q_OBJECT

private slots:
    void arguments_data()
    {
        QTest::addColumn<QByteArray>("argument");
        QTest::addColumn<QByteArray>("received");
        QTest::newRow("ASCII") << QByteArray("--floating") << QByteArray("--floating");
        QTest::newRow("Chinese") << QByteArray("揉按学堂") << QByteArray("揉按学堂");
        QTest::newRow("outside the BMP") << QByteArray("𝄞") << QByteArray("𝄞");
        // In UTF-8 the byte e9 opens a three-byte sequence, and here nothing follows it, so the
        // whole argument becomes empty, the readable "caf" included.
        QTest::newRow("a Latin-1 byte") << QByteArray("caf\xe9") << QByteArray();
        QTest::newRow("an overlong slash") << QByteArray("\xc0\xaf") << QByteArray();
        // These bytes would spell U+D800, half of a surrogate pair, which UTF-8 does not allow.
        QTest::newRow("a lone surrogate") << QByteArray("\xed\xa0\x80") << QByteArray();
        QTest::newRow("cut in a character") << QByteArray("\xe6\x8f") << QByteArray();
        // This would decode to 0x110000, one past the last code point.
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << QByteArray();
    }
    void arguments()
    {
        QFETCH(QByteArray, argument);
        QFETCH(QByteArray, received);
        char program[] = "palmcraft";
        char before[] = "--before";
        // The same good argument stands on both sides of the tested one: a refused argument must
        // leave an empty entry in its place, not shift its neighbours. The program name is not
        // among the results.
        char *argv[] = { program, before, argument.data(), before, nullptr };
        const std::vector<std::string> arguments = processArguments(4, argv);
        const std::vector<std::string> expected { "--before", received.toStdString(), "--before" };
        QCOMPARE(arguments, expected);
    }
};

QTEST_GUILESS_MAIN(TestProcessArguments)
#include "test_process_arguments.moc"
