/*
 * Assembles a dialog from the top down in one vertical layout. column comes first, as it installs
 * the layout that the other functions append to; inputs and notes then appear in the order they
 * are added, and addButtons closes the column. The object names derive from the keys the caller
 * passes in.
 */
#include "app/ui/dialog_parts.h"

#include "app/ui/answer_buttons.h"
#include "app/ui/view_parts.h"
#include "app/ui/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace dialogParts {

QVBoxLayout *column(QDialog *dialog, const QString &key, const QString &title)
{
    dialog->setObjectName(key);
    dialog->setWindowTitle(title);
    dialog->setAccessibleName(title);
    dialog->setMinimumWidth(440);
    // Constructed on the dialog, the layout becomes the dialog's own, and widgets added to it
    // become the dialog's children.
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(10);
    layout->addWidget(makeLabel(title, 18, true, QColor(theme::darkGreen)));
    return layout;
}

void addLabelled(QVBoxLayout *column, const QString &label, QWidget *input)
{
    QLabel *caption = makeLabel(label, 10, false, QColor(theme::mutedText));
    // Ties the caption to its input, so a mnemonic in the caption would move the focus there.
    caption->setBuddy(input);
    input->setAccessibleName(label);
    column->addSpacing(4);
    column->addWidget(caption);
    column->addWidget(input);
}

void addNote(QVBoxLayout *column, const QString &text, const QString &key)
{
    QLabel *note = makeLabel(text, 10, false, QColor(theme::mutedText));
    note->setObjectName(key);
    column->addWidget(note);
}

void addButtons(QDialog *dialog, QVBoxLayout *column, const QString &key, const QString &confirm)
{
    QPushButton *cancel = textButton(QStringLiteral("取消"));
    cancel->setObjectName(key + QStringLiteral("-cancel"));
    QPushButton *save = filledButton(confirm);
    // A key of "rename" gives "rename-cancel" and "rename-save".
    save->setObjectName(key + QStringLiteral("-save"));
    // Enter in a field does not answer the dialog; only the buttons do.
    for (QPushButton *button : { cancel, save })
        button->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Nothing here checks the inputs. accept is virtual, so a dialog subclass can do that before
    // it closes.
    QObject::connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(save);
    column->addSpacing(8);
    column->addLayout(row);
}

} // namespace dialogParts
