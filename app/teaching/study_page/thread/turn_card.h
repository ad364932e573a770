#pragma once

#include "app/core/app_export.h"
#include "app/data/models.h"

#include <QFrame>

class QLabel;
class QPushButton;

// A turn of the thread that is not the one opened: its question, kind, title and the
// start of its answer at one fixed height, so a long thread is placed without laying
// its turns out; with the turn's own copy, export, read-aloud and evidence.
class APP_EXPORT TurnCard final : public QFrame {
    Q_OBJECT
public:
    static constexpr int cardHeight = 168; // with the gap to the next turn

    explicit TurnCard(QWidget *parent = nullptr);

    // Shows the turn at `index` of the page's turns; a card is reused for other turns as the thread scrolls.
    void showTurn(int index, const StudyTurn &turn);
    [[nodiscard]] int turnIndex() const { return m_index; }
    // Reading aloud: shown only on a page with a voice, enabled when nothing else runs.
    void setReading(bool shown, bool enabled);

Q_SIGNALS:
    // The card was tapped, or its "展开".
    void openRequested(int index);
    void copyRequested(int index);
    void exportRequested(int index, bool pdf);
    void readRequested(int index);
    void evidenceRequested(const Evidence &evidence);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void chooseEvidence();

    int m_index = -1;
    std::vector<Evidence> m_evidence;
    QLabel *m_kind;
    QLabel *m_question;
    QLabel *m_title;
    QLabel *m_preview;
    QPushButton *m_read;
    QPushButton *m_evidenceButton;
};
