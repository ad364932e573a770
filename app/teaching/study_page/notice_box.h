#pragma once

#include <QFrame>

class QLabel;

// The one notice line above the answer (key "error"): shown only while there is a
// notice; its text can be selected and copied, so a learner can pass it on.
class NoticeBox final : public QFrame {
    Q_OBJECT
public:
    explicit NoticeBox(QWidget *parent = nullptr);

    // An empty notice hides the box.
    void setNotice(const QString &notice);
    [[nodiscard]] QString notice() const;
    // A button for the notice, after its text.
    void addAction(QWidget *action);

private:
    QLabel *m_text;
};
