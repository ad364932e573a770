/*
 * Puts one tappable card per evidence item under a checkable header and shows or hides the cards
 * together. A click on the header and a call from code both go through setExpanded, which keeps
 * the cards, the checked state and the icon in step. The evidence is not kept: a card reports only
 * its position in the constructor's vector, so the receiver must hold the items in the same order.
 */
#include "app/teaching/study_page/evidence_list.h"

#include "app/teaching/study_page/answer_icons.h"
#include "app/teaching/study_page/citation_marks.h"
#include "app/ui/tap_card.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

EvidenceList::EvidenceList(const std::vector<Evidence> &evidence, QWidget *parent)
    : QWidget(parent)
    , m_header(new QPushButton(QStringLiteral("查看本次讲解依据")))
    , m_entries(new QWidget)
{
    setObjectName(QStringLiteral("all-evidence"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_header->setObjectName(QStringLiteral("all-evidence-toggle"));
    m_header->setAccessibleName(m_header->text());
    m_header->setCheckable(true);
    m_header->setCursor(Qt::PointingHandCursor);
    theme::setSheet(*m_header,
        QStringLiteral(
            "QPushButton { color: #28776B; background: transparent; border: none; padding: 8px 4px;"
            " text-align: left; font-weight: bold; }"));
    connect(m_header, &QPushButton::toggled, this, &EvidenceList::setExpanded);
    layout->addWidget(m_header, 0, Qt::AlignLeft);

    auto *entries = new QVBoxLayout(m_entries);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(8);
    for (int index = 0; index < int(evidence.size()); ++index) {
        const Evidence &item = evidence[std::size_t(index)];
        auto *entry = new TapCard;
        entry->setObjectName(QStringLiteral("evidence-%1").arg(index));
        const QString line = evidenceLine(item);
        QLabel *label = makeLabel(line, 12);
        label->setObjectName(QStringLiteral("evidence-line"));
        entry->addContent(label);
        entry->setAccessibleName(line);
        connect(entry, &TapCard::clicked, this, [this, index] { Q_EMIT evidenceRequested(index); });
        entries->addWidget(entry);
    }
    layout->addWidget(m_entries);
    // The header is already unchecked here, so nothing is toggled; the call hides the cards and
    // gives the header its first icon.
    setExpanded(false);
}

bool EvidenceList::isExpanded() const
{
    // Asks whether the cards were hidden on purpose. isVisible would also be false while the
    // list's own window is not shown.
    return !m_entries->isHidden();
}

void EvidenceList::setExpanded(bool expanded)
{
    m_entries->setVisible(expanded);
    // This emits toggled when the state changes, which calls setExpanded once more with the same
    // value. The second call finds the state already set, so it ends there.
    m_header->setChecked(expanded);
    m_header->setIcon(answerIcon(expanded ? AnswerIcon::collapse : AnswerIcon::expand, QColor(theme::seed)));
}
