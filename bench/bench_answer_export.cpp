// How long keeping answers takes on the UI thread: a whole history as Markdown,
// on the clipboard, as a .md file and as a PDF, for a long and a very long history.
#include "app/teaching/answer_export.h"
#include "app/teaching/answer_markdown.h"
#include "tests/support/sample_history.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>

#include <cstdio>

namespace {

double milliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void benchHistory(int count)
{
    const std::vector<StudyTurn> turns = sampleHistory::history(5, count, true);
    QTemporaryDir folder;
    QElapsedTimer timer;
    timer.start();
    const QString markdown = historyMarkdown(turns);
    const double build = milliseconds(timer);

    timer.restart();
    const std::unique_ptr<QMimeData> copied = answerExport::mimeData(markdown);
    const double copy = milliseconds(timer);

    const QString markdownPath = folder.filePath(QStringLiteral("history.md"));
    timer.restart();
    answerExport::writeMarkdown(markdownPath, markdown);
    const double writeMarkdown = milliseconds(timer);

    const QString pdfPath = folder.filePath(QStringLiteral("history.pdf"));
    timer.restart();
    answerExport::writePdf(pdfPath, historyTitle(), markdown);
    const double writePdf = milliseconds(timer);

    std::printf("history of %d turns: Markdown %.1f ms (%lld KiB); copy %.1f ms; .md %.1f ms; "
                "PDF %.0f ms (%lld KiB)\n",
        count, build, QFileInfo(markdownPath).size() / 1024, copy, writeMarkdown, writePdf,
        QFileInfo(pdfPath).size() / 1024);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    // One lesson first: fonts load once, which is not the export's cost.
    benchHistory(1);
    benchHistory(100);
    benchHistory(500);
    return 0;
}
