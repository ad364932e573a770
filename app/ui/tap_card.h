#pragma once

#include <QIcon>
#include <QPushButton>

class QVBoxLayout;

// A button that holds a column of labels, with an optional icon at its left: a
// card that is tapped as one control. Its size follows its layout.
class TapCard : public QPushButton {
    Q_OBJECT
public:
    explicit TapCard(const QIcon &icon = QIcon(), QWidget *parent = nullptr);

    // Adds a label (or any widget) to the card's column; clicks pass through it to the card.
    void addContent(QWidget *content);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

private:
    QVBoxLayout *m_column;
};
