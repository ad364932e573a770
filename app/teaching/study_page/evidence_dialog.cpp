/*
 * Shows one excerpt with its title and origin, and leaves in one of two ways: going back rejects
 * the dialog, opening the book accepts it and then emits readBookRequested. The constructor does
 * all the work and stores nothing of the evidence in the dialog. The button that opens the book is
 * made only when the evidence has a book id.
 */
#include "app/teaching/study_page/evidence_dialog.h"

#include "app/ui/answer_buttons.h"
#include "app/ui/markdown_view.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// An unmapped page is said outright, next to the document's name, so that the learner does not
// take a missing number for page 1.
QString whereItStarts(const Evidence &evidence)
{
    if (const std::optional<qint64> page = evidence.originalPage())
        return QStringLiteral("原PDF第%1页起").arg(*page);
    return QStringLiteral("来源：") + evidence.document + QStringLiteral("（页码尚未映射）");
}

// The excerpt, selectable and spaced for reading; scrolls when it is long.
QTextBrowser *excerptView(const QString &text)
{
    auto *view = new QTextBrowser;
    view->setObjectName(QStringLiteral("evidence-text"));
    view->setAccessibleName(QStringLiteral("教材原文"));
    view->setOpenLinks(false);
    view->setFrameShape(QFrame::NoFrame);
    view->setFixedWidth(620);
    QFont font = view->font();
    font.setPointSize(13);
    view->setFont(font);
    view->document()->setDocumentMargin(12);
    view->setPlainText(text);
    spaceForReading(*view->document(), MarkdownView::lineHeight);
    // The height below depends on where lines wrap, so the width is set first. It leaves out the
    // scroll bar's width, so the text still fits beside the bar.
    view->document()->setTextWidth(620 - view->verticalScrollBar()->sizeHint().width());
    // A document 200 high gives a view of 208; one of 500 gives 420 and scrolls.
    view->setFixedHeight(qMin(420, qCeil(view->document()->size().height()) + 8));
    return view;
}

} // namespace

EvidenceDialog::EvidenceDialog(const Evidence &evidence, QWidget *parent)
    : QDialog(parent)
{
    const QString title = evidence.bookTitle() + QStringLiteral(" · ") + evidence.id;
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(12);
    layout->addWidget(makeLabel(title, 18, true));
    QLabel *where = makeLabel(whereItStarts(evidence), 12, false, QColor(theme::seed));
    where->setObjectName(QStringLiteral("evidence-where"));
    layout->addWidget(where);
    layout->addWidget(excerptView(evidence.text.toString()));

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton *back = textButton(QStringLiteral("返回讲解"));
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(back);
    if (const std::optional<QString> book = evidence.bookId()) {
        const std::optional<qint64> page = evidence.originalPage();
        QPushButton *open = filledButton(page ? QStringLiteral("查看原页") : QStringLiteral("打开参考资料"));
        open->setObjectName(QStringLiteral("evidence-open-book"));
        // The lambda holds copies because the evidence reference may be gone by the time of the
        // click. Without a page the book opens at 1 with an empty passage, so nothing is asked to
        // be highlighted.
        connect(open, &QPushButton::clicked, this,
            [this, book = *book, page = int(page.value_or(1)),
                passage = page ? evidence.text.toString() : QString()] {
                // Accepting comes first: receivers of the signal count on the dialog being closed.
                accept();
                Q_EMIT readBookRequested(book, page, passage);
            });
        actions->addWidget(open);
    }
    layout->addLayout(actions);
}
