/*
 * Offers the entries of a small static table as clickable cards in a fixed-width dialog. Choosing
 * a card accepts the dialog and reports the book, while the close button rejects it and reports
 * none.
 */
#include "app/teaching/study_page/references_dialog.h"

#include "app/ui/answer_buttons.h"
#include "app/teaching/study_page/answer_icons.h"
#include "app/ui/tap_card.h"
#include "app/ui/view_parts.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The id is read as Latin-1 and the other two fields as UTF-8, so an id must keep to Latin-1
// characters.
struct Book {
    const char *id;
    const char *title;
    const char *subtitle;
};

// The order here is the order on screen, and a new row gets its card without further code in the
// constructor.
const Book books[] = {
    { "35", "推拿学", "理论与应用 · 328页" },
    { "36", "推拿手法学", "手法与训练 · 436页" },
};

} // namespace

ReferencesDialog::ReferencesDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("参考资料"));
    setFixedWidth(460);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(12);
    layout->addWidget(makeLabel(QStringLiteral("参考资料"), 18, true));
    layout->addWidget(makeLabel(
        QStringLiteral("需要核对或深入阅读时，可查看以下资料。"), 12, false, QColor(theme::mutedText)));
    for (const Book &book : books) {
        const QString id = QString::fromLatin1(book.id);
        auto *entry = new TapCard(answerIcon(AnswerIcon::book, QColor(theme::seed)));
        entry->setObjectName(QStringLiteral("reference-") + id);
        const QString title = QString::fromUtf8(book.title);
        const QString subtitle = QString::fromUtf8(book.subtitle);
        entry->addContent(makeLabel(title, 13, true));
        entry->addContent(makeLabel(subtitle, 11, false, QColor(theme::mutedText)));
        entry->setAccessibleName(title + QStringLiteral("，") + subtitle);
        // The id is captured by value, since the loop's variable is gone by the time of a click.
        // Accepting first means slots of bookChosen run with the dialog already closed; the first
        // card emits "35" and page 1.
        connect(entry, &TapCard::clicked, this, [this, id] {
            accept();
            Q_EMIT bookChosen(id, 1);
        });
        layout->addWidget(entry);
    }
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton *close = textButton(QStringLiteral("关闭"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(close);
    layout->addLayout(actions);
}
