#include "app/teaching/answer_markdown.h"
#include "app/teaching/study_page/study_page.h"
#include "tests/support/pdf_reading.h"
#include "tests/support/sample_history.h"
#include "tests/support/study_view_fixture.h"

#include <QAction>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QtTest>

// Qt's own print dialog, which Linux shows; Windows shows its own, which a test cannot press.
class TestAnswerSharePosix final : public QObject {
    Q_OBJECT

private slots:
    // Printing goes through the print dialog, onto the printer chosen there.
    void printUsesTheDialogsPrinter_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("title");
        const StudyTurn turn = sampleHistory::lessonTurn(1, 0);
        QTest::newRow("lesson") << QStringLiteral("lesson-print") << answerTitle(turn);
        QTest::newRow("all") << QStringLiteral("export-all-print") << historyTitle();
    }
    void printUsesTheDialogsPrinter()
    {
        QFETCH(QString, action);
        QFETCH(QString, title);
        StudyViewFixture f({ sampleHistory::lessonTurn(1, 0) });
        f.page().select(0);
        f.view->findChild<QAction *>(action)->trigger();
        QPrintDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = f.view->findChild<QPrintDialog *>(QStringLiteral("print-dialog"))));
        QVERIFY(dialog->isVisible());
        QPrinter *printer = dialog->printer();
        QCOMPARE(printer->docName(), title);
        // As if the learner had chosen to print into a file.
        const QString path = f.dir.filePath(QStringLiteral("printed.pdf"));
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        QMetaObject::invokeMethod(dialog, "accepted");
        const QString text = readPdf(path).text.remove(QRegularExpression(QStringLiteral("\\s")));
        QVERIFY2(text.contains(QString(title).remove(QRegularExpression(QStringLiteral("\\s")))),
            qPrintable(text));
        dialog->reject();
    }
};

QTEST_MAIN(TestAnswerSharePosix)
#include "test_answer_share_posix.moc"
