#pragma once

#include <QPushButton>

class StudyPage;

// "朗读回答" beside an answer: reads the shown answer aloud, and stops the reading
// while it runs. Not while an answer is on its way or the microphone is in use.
class ReadButton final : public QPushButton {
    Q_OBJECT
public:
    explicit ReadButton(StudyPage &page, QWidget *parent = nullptr);

    void render();

private:
    StudyPage &m_page;
    bool m_reading = false;
};
