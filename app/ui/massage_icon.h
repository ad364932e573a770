#pragma once

#include <QImage>
#include <QWidget>

// The round logo picture: two hands massaging shoulders, covering its box and
// clipped to a circle. Highlighted, it is lightened by white at 10 % over the
// picture's own pixels (the floating ball under the pointer).
class MassageIcon final : public QWidget {
    Q_OBJECT
public:
    explicit MassageIcon(QWidget *parent = nullptr);

    [[nodiscard]] bool highlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    [[nodiscard]] QSize sizeHint() const override { return { 64, 64 }; }

    // The picture in a box of `size` device pixels, transparent outside the circle.
    [[nodiscard]] static QImage render(const QSize &size, bool highlighted);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_highlighted = false;
    QImage m_cache; // rendered once per size, ratio and highlight
};
