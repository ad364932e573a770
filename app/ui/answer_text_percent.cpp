#include "app/ui/answer_text_percent.h"

#include "app/ui/markdown_view.h"

#include <QEvent>
#include <QWidget>

namespace {

// The area property that carries the answer text size down to views shown later.
constexpr const char *percentKey = "answerTextPercent";
// The point size a scaled label was made with.
constexpr const char *basePointsKey = "answerTextBasePoints";

void scaleLabel(QWidget &label, int percent)
{
    QFont font = label.font();
    font.setPointSizeF(label.property(basePointsKey).toReal() * percent / 100.0);
    label.setFont(font);
}

// Takes the area's size when the label shows, as answer views are built before they are placed.
class FollowsAnswerText final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            scaleLabel(
                *static_cast<QWidget *>(watched), answerTextPercentAbove(*static_cast<QWidget *>(watched)));
        return false;
    }
};

} // namespace

void setAnswerTextPercent(QWidget &area, int percent)
{
    area.setProperty(percentKey, percent);
    for (MarkdownView *view : area.findChildren<MarkdownView *>())
        view->setTextPercent(percent);
    for (QWidget *widget : area.findChildren<QWidget *>()) {
        if (widget->property(basePointsKey).isValid())
            scaleLabel(*widget, percent);
    }
}

int answerTextPercentAbove(const QWidget &widget)
{
    for (const QWidget *above = widget.parentWidget(); above; above = above->parentWidget()) {
        const QVariant percent = above->property(percentKey);
        if (percent.isValid())
            return percent.toInt();
    }
    return 100;
}

void scaleWithAnswerText(QWidget &label)
{
    label.setProperty(basePointsKey, label.font().pointSizeF());
    label.installEventFilter(new FollowsAnswerText(&label));
}
