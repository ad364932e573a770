#pragma once

#include "app/core/app_export.h"
#include "app/core/json.h"

#include <QFrame>

// One teaching section of a lesson: heading, Markdown body and a chip per cited
// evidence id. Teaching aids (analogies, mnemonics) are not textbook wording and
// are marked as such. The card carries its kind in the property "kind".
class APP_EXPORT SectionCard final : public QFrame {
    Q_OBJECT
public:
    // `section` is a validated section object; the card is named "section-" + index.
    SectionCard(const Json &section, int index, QWidget *parent = nullptr);

    [[nodiscard]] static bool isTeachingAid(const QString &kind);

Q_SIGNALS:
    // A chip "依据 " + id was tapped.
    void evidenceRequested(const QString &id);

private:
    QWidget *chips(const Json &ids);
};
