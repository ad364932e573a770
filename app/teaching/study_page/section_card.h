#pragma once

#include "app/core/app_export.h"
#include "app/core/json.h"

#include <QFrame>

class MarkdownView;

// One teaching section of a lesson: heading and Markdown body, the evidence ids it
// cites marked after the text. Teaching aids (analogies, mnemonics) are not textbook wording and
// are marked as such. The card carries its kind in the property "kind".
class APP_EXPORT SectionCard final : public QFrame {
    Q_OBJECT
public:
    // `section` is a validated section object; the card is named "section-" + index.
    SectionCard(const Json &section, int index, QWidget *parent = nullptr);

    [[nodiscard]] static bool isTeachingAid(const QString &kind);
    // Marks where the body holds `terms`; none for no terms.
    void markTerms(const QStringList &terms);

Q_SIGNALS:
    // The mark of a cited evidence id was tapped.
    void evidenceRequested(const QString &id);

private:
    MarkdownView *m_body;
};
