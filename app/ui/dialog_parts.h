#pragma once

#include <QString>

class QDialog;
class QVBoxLayout;
class QWidget;

// The shared build of the account dialogs: a titled column of labelled inputs and
// notes, "取消" and a confirm button at the end.
namespace dialogParts {

// Sets up `dialog` with its key and title; returns the column to fill.
[[nodiscard]] QVBoxLayout *column(QDialog *dialog, const QString &key, const QString &title);
// A label over its input; the label is also the input's accessible name.
void addLabelled(QVBoxLayout *column, const QString &label, QWidget *input);
// A muted line of explanation.
void addNote(QVBoxLayout *column, const QString &text, const QString &key = QString());
// "取消" rejects, the confirm button accepts; their keys are `key` + "-cancel" and "-save".
void addButtons(QDialog *dialog, QVBoxLayout *column, const QString &key, const QString &confirm);

} // namespace dialogParts
