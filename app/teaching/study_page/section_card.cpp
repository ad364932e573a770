/*
 * Builds one card from a section's JSON: a heading row, then the Markdown body with the marks of
 * its cited evidence. The section's kind decides the look through isTeachingAid, which picks both
 * the background and the extra tag. A tapped mark leaves the card as evidenceRequested with the
 * id; opening the evidence is up to the receiver.
 */
#include "app/teaching/study_page/section_card.h"

#include "app/teaching/study_page/citation_marks.h"
#include "app/ui/answer_text_percent.h"
#include "app/ui/markdown_view.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SectionCard::SectionCard(const Json &section, int index, QWidget *parent)
    : QFrame(parent)
    , m_body(new MarkdownView(16, Pictures::pageNote))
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
    // The heading takes the spare width, so the tag keeps to the right end; aligned to the top, it
    // stays beside the first line when the heading wraps.
    headingRow->addWidget(heading, 1);
    if (aid) {
        QLabel *tag = makeLabel(QStringLiteral("教学助记 · 非原文"), 11, false, QColor(theme::seed));
        tag->setObjectName(QStringLiteral("aid-tag"));
        // Without wrapping the tag keeps its full width on one line, and a long heading gives way
        // instead.
        tag->setWordWrap(false);
        headingRow->addWidget(tag, 0, Qt::AlignTop);
    }
    layout->addLayout(headingRow);

    m_body->setAccessibleName(QStringLiteral("讲解内容"));
    m_body->setObjectName(QStringLiteral("section-body"));
    m_body->setEndMarks(citationMarks(section.at("evidence_ids")));
    m_body->showMarkdown(requireText(section, "body"));
    // Links in the body that citedId does not recognise emit nothing.
    connect(m_body, &QTextBrowser::anchorClicked, this, [this](const QUrl &link) {
        if (const std::optional<QString> id = citedId(link))
            Q_EMIT evidenceRequested(*id);
    });
    layout->addWidget(m_body);
}

void SectionCard::markTerms(const QStringList &terms)
{
    m_body->markTerms(terms);
}

// An exact, case-sensitive match: "mnemonic" is an aid, while "Mnemonic", an empty kind or an
// unknown one gets the white card without the tag.
bool SectionCard::isTeachingAid(const QString &kind)
{
    return kind == QLatin1String("analogy") || kind == QLatin1String("mnemonic");
}
