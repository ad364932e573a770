#pragma once

class QString;
class QWidget;

// Printing lives in the answer_print module with Qt's print support, which a start does
// not need; the app library loads it beside itself with the first print.

// Opens the print dialog over `parent` (its object name "print-dialog"); accepted, it
// prints `markdown` as answerExport::print lays it out, titled `title`.
using OpenPrintDialog = void (*)(QWidget &parent, const QString &title, const QString &markdown);
inline constexpr char openPrintDialogEntry[] = "palmcraftOpenPrintDialog";
