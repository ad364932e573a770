#pragma once

#include <QAbstractButton>

// An on/off switch with its text beside it: a rounded track, green with the knob
// at its end when on, outlined grey when off. Click or Space toggles it; its text
// is its accessible name.
class SwitchButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchButton(const QString &text, QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] QRectF _track() const;
    void _paintTrack(QPainter &painter, const QRectF &track) const;
    void _paintKnob(QPainter &painter, const QRectF &track) const;
};
