// How long keeping answers takes on the UI thread: a whole history as Markdown,
// on the clipboard, as a .md file and as a PDF, for a long and a very long history;
// and the worst answer the stream can deliver (a table whose every cell holds a
// line break), shown in an answer view, copied and exported.
#include "app/net/event_stream.h"
#include "app/teaching/answer_export.h"
#include "app/teaching/answer_markdown.h"
#include "app/ui/markdown_view.h"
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

// A table of `size` × `size` cells "c<br>": one cell, and so one line break, for every
// six characters of the answer.
QString brokenTable(int size)
{
    QString table;
    for (int row = 0; row < size + 1; ++row) {
        table += u'|';
        for (int column = 0; column < size; ++column)
            table += row == 1 ? QStringLiteral("-|") : QStringLiteral("c<br>|");
        table += u'\n';
    }
    return table;
}

void benchTable(int size)
{
    const QString markdown = brokenTable(size);
    QElapsedTimer timer;
    timer.start();
    MarkdownView view(17, Pictures::description);
    view.resize(880, 100);
    view.showMarkdown(markdown);
    const double render = milliseconds(timer);

    timer.restart();
    const std::unique_ptr<QMimeData> copied = answerExport::mimeData(markdown);
    const double copy = milliseconds(timer);

    QTemporaryDir folder;
    const QString pdfPath = folder.filePath(QStringLiteral("table.pdf"));
    timer.restart();
    answerExport::writePdf(pdfPath, historyTitle(), markdown);
    const double writePdf = milliseconds(timer);

    std::printf("table of %d x %d cells \"c<br>\" (%lld characters%s): shown %.0f ms; copy %.0f ms; "
                "PDF %.0f ms (%lld KiB)\n",
        size, size, markdown.size(),
        markdown.size() < EventStreamReader::defaultSizeCap ? ", under the stream cap" : "", render, copy,
        writePdf, QFileInfo(pdfPath).size() / 1024);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    // One lesson first: fonts load once, which is not the export's cost.
    benchHistory(1);
    benchHistory(100);
    benchHistory(500);
    // The largest such table under the stream cap, and one kept in a history from elsewhere.
    benchTable(147);
    benchTable(300);
    return 0;
}
