#pragma once

#include "app/data/models.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>

#include <vector>

class QMenu;
class QPushButton;
class QToolButton;
class QWidget;
class StudyPage;
class StudyPageView;

// Keeping and sharing answers: "复制" and "导出" on the shown answer, "导出全部" in
// the header. Copies go to the clipboard as formatted text and Markdown; exports
// are Markdown or PDF files chosen in a save dialog, or printed through the print
// dialog. Every action takes the turns as they are when it is chosen.
class ShareControls final : public QObject {
    Q_OBJECT
public:
    enum class Format { markdown, pdf };

    // Reads turns from `page`; dialogs and messages appear over `screen`.
    ShareControls(const StudyPage &page, QWidget &screen);

    // "复制" and "导出" for one answer view; `key` tells the views' buttons apart.
    [[nodiscard]] QWidget *answerButtons(const QString &key);
    // The header's "导出全部" with its menu.
    [[nodiscard]] QToolButton *historyButton();

    // Puts the selected turn on the clipboard; nothing without one.
    void copyCurrent();
    void copyTurn(const StudyTurn &turn);
    void exportTurn(const StudyTurn &turn, Format format);
    // Opens the save dialog for the selected turn, or the whole history.
    void exportCurrent(Format format);
    void exportHistory(Format format);
    // Opens the print dialog for the selected turn, or the whole history.
    void printCurrent();
    void printHistory();

    // Writes the Markdown as a file of `format` on a worker thread (a long history's PDF
    // takes seconds) and shows how it went; never throws. True when written.
    QCoro::Task<bool> writeFile(Format format, QString path, QString title, QString markdown);

private:
    void showWriting();
    bool showWritten(const QString &path, const std::exception_ptr &failure);
    void chooseFile(Format format, const QString &title, const QString &markdown);
    void openPrintDialog(const QString &title, const QString &markdown);
    QMenu *exportMenu(const QString &key, bool history);

    const StudyPage &m_page;
    QWidget &m_screen;
};

// Adds the controls to a study page view: in each answer view's button place and in the header.
ShareControls *addShareControls(StudyPageView &view);
