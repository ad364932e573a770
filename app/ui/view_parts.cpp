#include "app/ui/view_parts.h"

#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

QLabel *makeLabel(const QString &text, int pointSize, bool bold, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (colour.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }
    return label;
}

void setUpAnswerField(QTextEdit *field, const QString &objectName, const QString &placeholder)
{
    field->setObjectName(objectName);
    field->setAccessibleName(QStringLiteral("我的回答"));
    field->setProperty("editable", true); // the shared text-field look
    field->setAcceptRichText(false);
    QFont font = field->font();
    font.setPointSize(13);
    field->setFont(font);
    field->setTabChangesFocus(true);
    field->setPlaceholderText(placeholder);
}

namespace {

// An aligned item gets at most its preferred width, so the column prefers its maximum.
class Column final : public QWidget {
public:
    explicit Column(int maxWidth)
        : m_maxWidth(maxWidth)
    {
        setMaximumWidth(maxWidth);
    }

    QSize sizeHint() const override { return { m_maxWidth, QWidget::sizeHint().height() }; }

private:
    int m_maxWidth;
};

} // namespace

CenteredScroll::CenteredScroll(int maxWidth, QWidget *parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No Tab stop of its own that shows nothing: Tab goes from control to control, and the
    // page scrolls to each.
    setFocusPolicy(Qt::NoFocus);

    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(24, 24, 24, 24);

    // Full width on narrow pages, a readable measure centred on wide ones.
    auto *content = new Column(maxWidth);
    row->addWidget(content, 0, Qt::AlignHCenter | Qt::AlignTop);

    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(14);

    setWidget(page);
    viewport()->setAutoFillBackground(false);
}
