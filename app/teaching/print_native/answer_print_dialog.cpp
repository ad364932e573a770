#include "app/teaching/answer_export.h"
#include "app/teaching/answer_print.h"

#include <QPrintDialog>
#include <QPrinter>

#include <memory>
#include <type_traits>

extern "C" Q_DECL_EXPORT void palmcraftOpenPrintDialog(
    QWidget &parent, const QString &title, const QString &markdown)
{
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(title);
    auto *dialog = new QPrintDialog(printer.get(), &parent);
    dialog->setObjectName(QStringLiteral("print-dialog"));
    dialog->setAccessibleName(QStringLiteral("打印"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The printer lives as long as the connection, which goes with the dialog.
    QObject::connect(
        dialog, &QDialog::accepted, dialog, [printer, markdown] { answerExport::print(markdown, *printer); });
    dialog->open();
}

// Checks the entry against the type the app library calls it through.
static_assert(std::is_same_v<decltype(&palmcraftOpenPrintDialog), OpenPrintDialog>);
