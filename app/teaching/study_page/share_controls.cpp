/*
 * Copies, exports or prints the shown answer or the whole history. An action reads the turns from
 * the page when it is triggered and renders them to Markdown at once; from then on only that text
 * travels, through the save dialog to a worker thread or to the print module. Exports report their
 * progress and outcome in the message bar of the screen. addShareControls creates the object and
 * places its buttons in the two answer views and the header.
 */
#include "app/teaching/study_page/share_controls.h"

#include "app/core/failures.h"
#include "app/core/module_entry.h"
#include "app/core/off_thread.h"
#include "app/teaching/answer_export.h"
#include "app/teaching/answer_markdown.h"
#include "app/teaching/answer_print.h"
#include "app/teaching/study_page/header_bar.h"
#include "app/teaching/study_page/lesson_view.h"
#include "app/teaching/study_page/quick_view.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "app/ui/answer_buttons.h"
#include "app/ui/line_icon.h"
#include "app/ui/message_bar.h"
#include "app/ui/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

// 24-unit line drawings in the look of the other answer icons.
const char *const copyShape = R"(<rect x="8" y="8" width="12" height="12" rx="2"/>)"
                              R"(<path d="M16 8V6a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h2"/>)";
const char *const exportShape = R"(<path d="M12 3v12"/><path d="M7 10l5 5 5-5"/><path d="M5 20h14"/>)";
const char *const fileShape = R"(<path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z"/>)"
                              R"(<path d="M14 3v5h5"/><path d="M9 13h6M9 17h4"/>)";
const char *const printShape = R"(<path d="M7 9V3h10v6"/><rect x="3" y="9" width="18" height="8" rx="2"/>)"
                               R"(<path d="M7 14h10v7H7z"/>)";

QIcon icon(const char *shape)
{
    return lineIcon(shape, QColor(theme::seed));
}

QString suffix(ShareControls::Format format)
{
    return format == ShareControls::Format::pdf ? QStringLiteral("pdf") : QStringLiteral("md");
}

QString filter(ShareControls::Format format)
{
    return format == ShareControls::Format::pdf ? QStringLiteral("PDF 文件 (*.pdf)")
                                                : QStringLiteral("Markdown 文件 (*.md)");
}

QAction *addAction(QMenu *menu, const char *shape, const QString &text, const QString &key)
{
    QAction *action = menu->addAction(icon(shape), text);
    action->setObjectName(key);
    return action;
}

// Runs off the GUI thread, called from writeFile, so it works on plain values and must not touch
// widgets or the page. The title is used for PDF only. An exception from the writers travels
// through the awaited task back to writeFile.
void writeAs(ShareControls::Format format, const QString &path, const QString &title, const QString &markdown)
{
    if (format == ShareControls::Format::pdf)
        answerExport::writePdf(path, title, markdown);
    else
        answerExport::writeMarkdown(path, markdown);
}

} // namespace

// As a child of the screen the object is deleted along with it. The page is held by reference and
// has to outlive the controls.
ShareControls::ShareControls(const StudyPage &page, QWidget &screen)
    : QObject(&screen)
    , m_page(page)
    , m_screen(screen)
{
}

// The row has no parent yet; the layout it is added to takes it over. `key` keeps the object names
// of the two rows apart: "quick" gives "quick-share", "quick-copy", "quick-export" and
// "quick-menu".
QWidget *ShareControls::answerButtons(const QString &key)
{
    auto *row = new QWidget;
    row->setObjectName(key + QStringLiteral("-share"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    QPushButton *copy = outlinedButton(QStringLiteral("复制"), icon(copyShape));
    copy->setObjectName(key + QStringLiteral("-copy"));
    copy->setAccessibleName(QStringLiteral("复制回答"));
    copy->setToolTip(QStringLiteral("复制整篇回答，可粘贴为格式文本或 Markdown"));
    connect(copy, &QPushButton::clicked, this, &ShareControls::copyCurrent);
    layout->addWidget(copy);

    QPushButton *exporting = outlinedButton(QStringLiteral("导出"), icon(exportShape));
    exporting->setObjectName(key + QStringLiteral("-export"));
    exporting->setAccessibleName(QStringLiteral("导出回答"));
    exporting->setToolTip(QStringLiteral("导出为 Markdown 或 PDF，或打印"));
    // The menu drops from the button; Qt's corner arrow would sit on its rounded border.
    exporting->setStyleSheet(
        exporting->styleSheet() + QStringLiteral("QPushButton::menu-indicator { image: none; width: 0; }"));
    exporting->setMenu(exportMenu(key, false));
    layout->addWidget(exporting);
    return row;
}

QToolButton *ShareControls::historyButton()
{
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("export-all"));
    button->setIcon(icon(exportShape));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(QStringLiteral("导出全部"));
    button->setAccessibleName(QStringLiteral("导出全部"));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // The button has no action of its own, so a press opens the menu at once.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    button->setFixedSize(40, 40);
    button->setMenu(exportMenu(QStringLiteral("export-all"), true));
    return button;
}

// Both menus have the same three entries; `history` picks the wording and the slots behind them.
// "导出%1为 PDF…" becomes "导出全部为 PDF…" for the history and "导出为 PDF…" for one answer.
QMenu *ShareControls::exportMenu(const QString &key, bool history)
{
    // setMenu on a button does not take ownership of the menu, so the screen is made its parent
    // and deletes it.
    auto *menu = new QMenu(&m_screen);
    menu->setObjectName(key + QStringLiteral("-menu"));
    menu->setAccessibleName(history ? QStringLiteral("导出全部") : QStringLiteral("导出回答"));
    const QString all = history ? QStringLiteral("全部") : QString();
    QAction *markdown = addAction(
        menu, fileShape, QStringLiteral("导出%1为 Markdown…").arg(all), key + QStringLiteral("-markdown"));
    QAction *pdf
        = addAction(menu, fileShape, QStringLiteral("导出%1为 PDF…").arg(all), key + QStringLiteral("-pdf"));
    menu->addSeparator();
    QAction *print = addAction(menu, printShape,
        history ? QStringLiteral("打印全部…") : QStringLiteral("打印…"), key + QStringLiteral("-print"));
    if (history) {
        connect(markdown, &QAction::triggered, this, [this] { exportHistory(Format::markdown); });
        connect(pdf, &QAction::triggered, this, [this] { exportHistory(Format::pdf); });
        connect(print, &QAction::triggered, this, &ShareControls::printHistory);
        // An empty history has nothing to export.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            // Checked at each opening, because the menu is built once while the turns can change.
            // The separator is among these actions too, where the flag makes no difference.
            for (QAction *action : menu->actions())
                action->setEnabled(!m_page.turns().empty());
        });
    } else {
        // These entries stay enabled; with no current turn the slots simply return.
        connect(markdown, &QAction::triggered, this, [this] { exportCurrent(Format::markdown); });
        connect(pdf, &QAction::triggered, this, [this] { exportCurrent(Format::pdf); });
        connect(print, &QAction::triggered, this, &ShareControls::printCurrent);
    }
    return menu;
}

void ShareControls::copyCurrent()
{
    if (const StudyTurn *turn = m_page.current())
        copyTurn(*turn);
}

void ShareControls::copyTurn(const StudyTurn &turn)
{
    // The clipboard takes ownership of the mime data, hence release().
    QApplication::clipboard()->setMimeData(answerExport::mimeData(answerMarkdown(turn)).release());
    showMessageBar(&m_screen, QStringLiteral("已复制整篇回答"), 2s);
}

void ShareControls::exportCurrent(Format format)
{
    if (const StudyTurn *turn = m_page.current())
        exportTurn(*turn, format);
}

void ShareControls::exportTurn(const StudyTurn &turn, Format format)
{
    // Title and text are rendered before the dialog opens, so the turn need not live on until a
    // file is chosen.
    chooseFile(format, answerTitle(turn), answerMarkdown(turn));
}

void ShareControls::exportHistory(Format format)
{
    // The menu disables its entries only as it opens, so the method makes its own check before
    // rendering.
    if (!m_page.turns().empty())
        chooseFile(format, historyTitle(), historyMarkdown(m_page.turns()));
}

void ShareControls::printCurrent()
{
    if (const StudyTurn *turn = m_page.current())
        openPrintDialog(answerTitle(*turn), answerMarkdown(*turn));
}

void ShareControls::printHistory()
{
    if (!m_page.turns().empty())
        openPrintDialog(historyTitle(), historyMarkdown(m_page.turns()));
}

// The controls may be gone when the file is written: the window went with them.
QCoro::Task<bool> ShareControls::writeFile(Format format, QString path, QString title, QString markdown)
{
    // Up to the first co_await this runs directly in the caller, so the message is up before the
    // writing starts. The parameters are taken by value because chooseFile returns without
    // waiting, and references to its strings could dangle after the suspension.
    showWriting();
    // Taken before the suspension: after it `this` may be gone, and the guarded pointer is then
    // null.
    const QPointer<ShareControls> self(this);
    // The lambda holds copies of its own and does not capture `this`, so the worker needs nothing
    // from the controls.
    auto writing = offThread([format, path, title, markdown] { writeAs(format, path, title, markdown); });
    std::exception_ptr failure;
    try {
        co_await writing;
    } catch (...) {
        // Kept instead of reported here, so that success and failure both pass the check of `self`
        // below.
        failure = std::current_exception();
    }
    // With the controls gone nothing is shown and the result is false, even if the file was
    // written.
    co_return self && self->showWritten(path, failure);
}

void ShareControls::showWriting()
{
    // The long time lets the message stand during a slow write; showWritten brings the outcome.
    showMessageBar(&m_screen, QStringLiteral("正在导出…"), 60s);
}

// A null `failure` means the file was written, and the result says so. A failure stays up longer
// than a success, 6 seconds against 4.
bool ShareControls::showWritten(const QString &path, const std::exception_ptr &failure)
{
    if (failure) {
        showMessageBar(&m_screen, QStringLiteral("导出失败：") + failureText(failure), 6s);
        return false;
    }
    showMessageBar(&m_screen, QStringLiteral("已导出到 ") + QDir::toNativeSeparators(path), 4s);
    return true;
}

// The text is taken now; the dialog only picks where it goes.
void ShareControls::chooseFile(Format format, const QString &title, const QString &markdown)
{
    const QString path = answerExport::defaultPath(title, suffix(format));
    auto *dialog = new QFileDialog(&m_screen, QStringLiteral("导出"), path, filter(format));
    dialog->setObjectName(QStringLiteral("export-dialog"));
    dialog->setAccessibleName(QStringLiteral("导出"));
    // open() returns at once and no pointer to the dialog is kept, so the dialog deletes itself
    // when it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Added when the learner types a name without an ending: "notes" is saved as "notes.pdf" in
    // the PDF case.
    dialog->setDefaultSuffix(suffix(format));
    dialog->selectFile(path);
    connect(dialog, &QFileDialog::fileSelected, this, [this, format, title, markdown](const QString &chosen) {
        writeFile(format, chosen, title, markdown); // runs on by itself and reports in the message bar
    });
    dialog->open();
}

void ShareControls::openPrintDialog(const QString &title, const QString &markdown)
{
    // The entry is looked up once, at the first print, and the result is kept for the life of the
    // process. A failed lookup is kept too, so later attempts show the message again without
    // another try. The cast checks nothing: OpenPrintDialog has to match the signature of the
    // module's function.
    static const auto open
        = reinterpret_cast<OpenPrintDialog>(moduleEntry(PALMCRAFT_PRINT_MODULE, openPrintDialogEntry));
    if (!open) {
        showMessageBar(&m_screen, QStringLiteral("打印功能无法加载，请重新安装揉按学堂。"), 6s);
        return;
    }
    open(m_screen, title, markdown);
}

// The view owns the returned controls, so the caller must not delete them. Needs the view's quick
// view, lesson view and header to exist already.
ShareControls *addShareControls(StudyPageView &view)
{
    auto *controls = new ShareControls(view.page(), view);
    const std::pair<QWidget *, QString> places[] { { view.quickView()->readButtonSlot(),
                                                       QStringLiteral("quick") },
        { view.lessonView()->readButtonSlot(), QStringLiteral("lesson") } };
    for (const auto &[place, key] : places) {
        // The cast relies on the slot already having a QHBoxLayout, as the one QuickView makes in
        // its constructor.
        auto *layout = static_cast<QHBoxLayout *>(place->layout());
        layout->addWidget(controls->answerButtons(key), 0, Qt::AlignLeft);
        // The stretch holds the buttons at the left. A widget appended later would land at the far
        // right, beyond it; one that belongs beside the buttons has to be inserted before the
        // stretch.
        layout->addStretch(1);
    }
    view.header()->actionPlace()->addWidget(controls->historyButton());
    return controls;
}
