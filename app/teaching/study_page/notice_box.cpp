/*
 * Draws a rounded notice strip whose visibility follows its text. setNotice writes the label and
 * hides the frame when the text is empty; the label is the only place the notice is kept, and
 * notice() reads it back from there.
 */
#include "app/teaching/study_page/notice_box.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>

NoticeBox::NoticeBox(QWidget *parent)
    : QFrame(parent)
    , m_text(new QLabel)
{
    setObjectName(QStringLiteral("error"));
    setAccessibleName(QStringLiteral("提示"));
    theme::setSheet(*this,
        QStringLiteral("#error { background: #FFEEE7; border-radius: 12px; }"
                       "#error QLabel { color: #8B4933; background: transparent; }"));
    m_text->setObjectName(QStringLiteral("error-text"));
    m_text->setWordWrap(true);
    // Plain text, so that angle brackets in a notice appear as written instead of being read as
    // markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->addWidget(m_text);
    // The label is still empty, so the frame starts in the state an empty notice gives it.
    setVisible(false);
}

void NoticeBox::setNotice(const QString &notice)
{
    m_text->setText(notice);
    m_text->setAccessibleName(notice);
    setVisible(!notice.isEmpty());
}

QString NoticeBox::notice() const
{
    return m_text->text();
}

void NoticeBox::addAction(QWidget *action)
{
    // The text takes the room; actions keep to the right end.
    auto *row = static_cast<QHBoxLayout *>(layout());
    // The cast in the line before holds because the constructor installs a QHBoxLayout. Setting
    // the stretch again for a second action changes nothing.
    row->setStretchFactor(m_text, 1);
    row->addWidget(action, 0, Qt::AlignVCenter);
}
