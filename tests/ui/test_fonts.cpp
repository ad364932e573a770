#include "app/ui/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QTest>

// A question may hold an emoji or a rare character from a book; each must come out
// as itself, not as an empty box. The app font's families, in order, cover them.
class TestFonts final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { theme::apply(*qApp); }

    void everyCharacterHasAFace_data()
    {
        QTest::addColumn<char32_t>("character");
        QTest::newRow("common CJK 揉") << char32_t(0x63C9);
        QTest::newRow("emoji 😀") << char32_t(0x1F600);
        QTest::newRow("emoji 👍") << char32_t(0x1F44D);
        QTest::newRow("Extension B 𠀀") << char32_t(0x20000);
        QTest::newRow("Extension B 𪚥") << char32_t(0x2A6A5);
    }

    void everyCharacterHasAFace()
    {
        QFETCH(char32_t, character);
        const QStringList families = QApplication::font().families();
        QCOMPARE(families, theme::fontFamilies());
        QStringList installed;
        for (const QString &family : families) {
            if (QFontDatabase::hasFamily(family))
                installed.append(family);
        }
        if (installed.size() < families.size())
            QSKIP(qPrintable(QStringLiteral("fonts missing (scripts/install-deps installs them): ")
                + families.join(QStringLiteral(", "))));
        bool covered = false;
        for (const QString &family : installed)
            covered = covered || QFontMetrics(QFont(family)).inFontUcs4(character);
        QVERIFY2(covered, qPrintable(installed.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(TestFonts)
#include "test_fonts.moc"
