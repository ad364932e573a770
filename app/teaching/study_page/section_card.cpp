#include "app/teaching/study_page/section_card.h"

#include "app/ui/answer_text_percent.h"
#include "app/ui/flow_layout.h"
#include "app/ui/markdown_view.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SectionCard::SectionCard(const Json &section, int index, QWidget *parent)
    : QFrame(parent)
{
    const QString kind = requireText(section, "kind");
    const bool aid = isTeachingAid(kind);
    setObjectName(QStringLiteral("section-%1").arg(index));
    setProperty("kind", kind);
    theme::setSheet(*this,
        QStringLiteral("SectionCard { background: %1; border: 1px solid #C5D3CD; border-radius: 16px; }")
            .arg(aid ? viewColour::paleGreen.name() : QStringLiteral("white")));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 18, 22, 18);
    layout->setSpacing(10);

    auto *headingRow = new QHBoxLayout;
    QLabel *heading = makeLabel(requireText(section, "heading"), 17, true);
    heading->setObjectName(QStringLiteral("section-heading"));
    scaleWithAnswerText(*heading);
    headingRow->addWidget(heading, 1);
    if (aid) {
        QLabel *tag = makeLabel(QStringLiteral("教学助记 · 非原文"), 11, false, QColor(theme::seed));
        tag->setObjectName(QStringLiteral("aid-tag"));
        tag->setWordWrap(false);
        headingRow->addWidget(tag, 0, Qt::AlignTop);
    }
    layout->addLayout(headingRow);

    auto *body = new MarkdownView(16, Pictures::pageNote);
    body->setAccessibleName(QStringLiteral("讲解内容"));
    body->showMarkdown(requireText(section, "body"));
    layout->addWidget(body);
    layout->addWidget(chips(section.at("evidence_ids")));
}

bool SectionCard::isTeachingAid(const QString &kind)
{
    return kind == QLatin1String("analogy") || kind == QLatin1String("mnemonic");
}

QWidget *SectionCard::chips(const Json &ids)
{
    auto *row = new QWidget;
    auto *flow = new FlowLayout(row, 8);
    for (const Json &id : ids) {
        const QString text = toQString(id.get<std::string>());
        auto *chip = new QPushButton(QStringLiteral("依据 ") + text);
        chip->setAccessibleName(QStringLiteral("查看依据 ") + text);
        chip->setCursor(Qt::PointingHandCursor);
        theme::setSheet(*chip,
            QStringLiteral(
                "QPushButton { color: #0E3A33; background: #D3EDE6; border: none; border-radius: 10px;"
                " padding: 3px 10px; font-size: 10pt; }"
                "QPushButton:hover { background: #BFE3D9; }"));
        connect(chip, &QPushButton::clicked, this, [this, text] { Q_EMIT evidenceRequested(text); });
        flow->addWidget(chip);
    }
    return row;
}
