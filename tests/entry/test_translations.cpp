/*
 * Installs Qt's translations and checks that the texts of Qt's own context menus and dialog
 * buttons contain Chinese characters. Each data row carries a function that builds a widget and
 * collects its texts, and one shared test calls it.
 */
#include "app/entry/translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// One Han character is enough, so a text with a Latin shortcut such as "复制(&C)" passes; an empty
// text does not.
bool chinese(const QString &text)
{
    for (const QChar character : text) {
        if (character.script() == QChar::Script_Han)
            return true;
    }
    return false;
}

// Takes over the menu, which createStandardContextMenu leaves to its caller, and deletes it before
// the edit it came from goes. Separators are skipped because they have no text to check.
QStringList menuTexts(QMenu *menu)
{
    std::unique_ptr<QMenu> owned(menu);
    QStringList texts;
    for (const QAction *action : owned->actions()) {
        if (!action->isSeparator())
            texts.append(action->text());
    }
    return texts;
}

} // namespace

using TextsOf = std::function<QStringList()>;
// Lets a data column carry the function.
Q_DECLARE_METATYPE(TextsOf)

// What Qt itself puts on screen, once its catalogues are installed: a learner who
// right-clicks the question field or meets a standard button reads Chinese.
class TestTranslations final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(installQtTranslations(*qApp)); }

    void qtSpeaksChinese_data()
    {
        QTest::addColumn<TextsOf>("textsOf");
        QTest::newRow("a line edit's context menu") << TextsOf([] {
            QLineEdit edit(QStringLiteral("揉法"));
            return menuTexts(edit.createStandardContextMenu());
        });
        QTest::newRow("a plain text edit's context menu") << TextsOf([] {
            QPlainTextEdit edit(QStringLiteral("揉法"));
            return menuTexts(edit.createStandardContextMenu());
        });
        QTest::newRow("standard dialog buttons") << TextsOf([] {
            QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Close);
            QStringList texts;
            for (QAbstractButton *button : box.buttons())
                texts.append(button->text());
            return texts;
        });
    }

    void qtSpeaksChinese()
    {
        QFETCH(TextsOf, textsOf);
        const QStringList texts = textsOf();
        // Keeps the loop below from passing on an empty list; three is the number of buttons in
        // the dialog row.
        QVERIFY(texts.size() >= 3);
        for (const QString &text : texts)
            QVERIFY2(chinese(text), qPrintable(text));
    }
};

QTEST_MAIN(TestTranslations)
#include "test_translations.moc"
