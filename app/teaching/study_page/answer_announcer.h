#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstddef>

class StudyPage;

// Tells screen readers that an answer has come: when a question's run ends with a new
// turn, the answer area's description becomes "回答已完成：<title>" and an alert goes
// out for it. A stopped or failed run has its own notice and announces nothing here.
class AnswerAnnouncer final : public QObject {
    Q_OBJECT
public:
    AnswerAnnouncer(StudyPage &page, QWidget &answerArea);

private:
    void _pageChanged();

    StudyPage &m_page;
    QPointer<QWidget> m_answerArea;
    bool m_wasBusy = false;
    std::size_t m_turnsBefore = 0;
};
