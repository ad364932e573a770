#pragma once

#include "app/core/app_export.h"
#include "app/ui/view_parts.h"

#include <QList>

class TapCard;

// The page before the first answer: what the app does and four suggested
// starts. A suggestion fills in a question; it never sends one.
class APP_EXPORT WelcomeView final : public CenteredScroll {
    Q_OBJECT
public:
    explicit WelcomeView(QWidget *parent = nullptr);

    // While busy the suggestions are disabled.
    void setBusy(bool busy);

Q_SIGNALS:
    // A suggestion card ("entry-" + title) was tapped: use `mode` and put `prompt` in the question field.
    void entryChosen(const QString &mode, const QString &prompt);

private:
    QList<TapCard *> m_cards;
};
