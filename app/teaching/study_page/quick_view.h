#pragma once

#include "app/core/app_export.h"
#include "app/ui/view_parts.h"

#include <QStringList>

class LiveMarkdownView;
class MarkdownView;
class QLabel;
class QPushButton;

// The quick answer of a turn, or the live text of a quick answer that is still
// streaming, drawn at the live view's pace whatever the rate of the deltas.
class APP_EXPORT QuickView final : public CenteredScroll {
    Q_OBJECT
public:
    explicit QuickView(QWidget *parent = nullptr);

    // A finished answer: the question, the answer, the read button's place and "用思考核对".
    void showTurn(const QString &question, const QString &answer);
    // The whole answer received so far; shown unfinished, without question or actions.
    void setLiveText(const QString &text);
    [[nodiscard]] bool isLive() const { return m_live; }
    // While busy "用思考核对" is disabled.
    void setBusy(bool busy);
    // Marks where the finished answer holds `terms`; none for no terms.
    void markTerms(const QStringList &terms);

    // An empty place under a finished answer for the read-aloud button.
    [[nodiscard]] QWidget *readButtonSlot() const { return m_readSlot; }
    // The finished answer, and the answer while it streams.
    [[nodiscard]] MarkdownView *answerView() const { return m_answer; }
    [[nodiscard]] LiveMarkdownView *liveView() const { return m_liveAnswer; }

Q_SIGNALS:
    // "用思考核对": ask the shown turn's question again in thought mode.
    void checkWithThoughtRequested();

private:
    void setLive(bool live);

    QLabel *m_question;
    QLabel *m_label;
    MarkdownView *m_answer;
    LiveMarkdownView *m_liveAnswer;
    QWidget *m_readSlot;
    QPushButton *m_check;
    bool m_live = false;
};
