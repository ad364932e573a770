/*
 * Builds the practice dialog and keeps its sound, light and texts in step with one
 * PracticeSession. The tempo, length and start controls only call the session; its changed signal
 * starts, stops or retunes the beat output and then runs render(), which copies the session's
 * state into the widgets. In the other direction, a beat reported by the output flares the pulse,
 * and a failure stops the session.
 */
#include "app/practice/practice_panel.h"

#include "app/practice/beat_output.h"
#include "app/practice/practice_log.h"
#include "app/practice/practice_session.h"
#include "app/ui/answer_buttons.h"
#include "app/ui/choice_chip.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

QString rangeText(const PracticeRate &rate)
{
    return rate.low == rate.high ? QStringLiteral("教材节律：每分钟 %1 次").arg(rate.low)
                                 : QStringLiteral("教材节律：每分钟 %1～%2 次").arg(rate.low).arg(rate.high);
}

// Both parts are padded to two digits, so 65 seconds read 01:05; minutes are not folded into
// hours, so 3600 seconds read 60:00.
QString clockText(int seconds)
{
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QChar(u'0'))
        .arg(seconds % 60, 2, 10, QChar(u'0'));
}

} // namespace

// A round light that flares on each beat heard and fades before the next.
class BeatPulse final : public QWidget {
public:
    BeatPulse()
        : m_fade(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("practice-pulse"));
        setAccessibleName(QStringLiteral("节拍指示"));
        setFixedSize(132, 132);
        // The animation drives m_level from 1 at the beat down to 0, the resting look that also
        // shows before the first flare.
        m_fade->setStartValue(1.0);
        m_fade->setEndValue(0.0);
        m_fade->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_level = value.toDouble();
            update();
        });
    }

    // The fade lasts at most a beat's period, so each beat starts from dark.
    void flare(int perMinute)
    {
        // start() has no effect on a running animation, so a beat that comes during a fade needs
        // the stop to flare from full again.
        m_fade->stop();
        // At 120 a minute the period is 500 ms and the fade keeps its 220 ms; at 300 the period is
        // 200 ms and the fade is cut to 180. The division needs a perMinute above zero.
        m_fade->setDuration(std::min(220, 60000 / perMinute - 20));
        m_fade->start();
        m_beats += 1;
    }
    [[nodiscard]] int beats() const { return m_beats; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF outer = QRectF(rect()).adjusted(4, 4, -4, -4);
        painter.setPen(QPen(QColor(theme::cardOutline), 2));
        painter.setBrush(QColor(theme::paleGreen.fill()));
        painter.drawEllipse(outer);
        QColor fill(theme::seed.fill());
        fill.setAlphaF(0.25 + 0.75 * m_level);
        // The ring is 124 pixels across: at rest the disc is inset by 26 and measures 72, at full
        // level it is inset by 12 and measures 100.
        const double inset = 26 - 14 * m_level;
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(outer.adjusted(inset, inset, -inset, -inset));
    }

private:
    QVariantAnimation *m_fade;
    double m_level = 0;
    int m_beats = 0;
};

PracticePanel::PracticePanel(PracticeRate rate, PracticeLog &log, std::unique_ptr<BeatOutput> output,
    QWidget *parent, std::chrono::milliseconds minute)
    : QDialog(parent)
    , m_session(new PracticeSession(rate, log, minute, this))
    , m_output(output.release())
    , m_pulse(new BeatPulse)
    , m_tempo(new QSpinBox)
    , m_lengths(new QButtonGroup(this))
    , m_left(makeLabel(QString(), 28, true, QColor(theme::darkGreen)))
    , m_notice(makeLabel(QString(), 12, false, QColor(theme::error)))
    , m_start(filledButton(QString()))
{
    // The raw pointer left by release() gets its owner here: as a child, the output is deleted
    // with the dialog. It must not be null.
    m_output->setParent(this);
    setObjectName(QStringLiteral("practice-panel"));
    setWindowTitle(QStringLiteral("按此节律练习"));
    setAccessibleName(windowTitle());
    resize(520, 620);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 28, 20);
    column->setSpacing(12);

    const QString name = rate.technique.isEmpty() ? QStringLiteral("节律练习") : rate.technique;
    QLabel *technique = makeLabel(name, 22, true);
    technique->setObjectName(QStringLiteral("practice-technique"));
    technique->setAccessibleName(name);
    column->addWidget(technique);
    QLabel *range = makeLabel(rangeText(rate), 12, false, QColor(theme::mutedText));
    range->setObjectName(QStringLiteral("practice-range"));
    column->addWidget(range);
    QLabel *excerpt = makeLabel(rate.excerpt, 13);
    excerpt->setObjectName(QStringLiteral("practice-excerpt"));
    excerpt->setAccessibleName(QStringLiteral("教材原文：") + rate.excerpt);
    excerpt->setTextInteractionFlags(Qt::TextSelectableByMouse);
    excerpt->setContentsMargins(16, 12, 16, 12);
    // A style sheet overrides the palette: the colour goes in it too.
    excerpt->setStyleSheet(theme::styled(
        QStringLiteral("QLabel { color: #0E3A33; background: #E8F2EC; border-left: 3px solid #28776B; }")));
    column->addWidget(excerpt);

    column->addSpacing(8);
    column->addWidget(m_pulse, 0, Qt::AlignHCenter);
    m_left->setObjectName(QStringLiteral("practice-left"));
    m_left->setAlignment(Qt::AlignCenter);
    column->addWidget(m_left);
    column->addWidget(rateRow());
    column->addWidget(lengthRow());
    m_notice->setObjectName(QStringLiteral("practice-notice"));
    column->addWidget(m_notice);
    column->addStretch(1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton *close = textButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("practice-close"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    m_start->setObjectName(QStringLiteral("practice-start"));
    connect(m_start, &QPushButton::clicked, this, [this] {
        if (m_session->running())
            m_session->stop();
        else
            m_session->start();
    });
    actions->addWidget(close);
    actions->addWidget(m_start);
    column->addLayout(actions);

    // The beat plays while the session runs; the pulse shows the beats the device played.
    connect(m_session, &PracticeSession::changed, this, [this] {
        // A session that has just started starts the beat, and one that has ended stops it. In the
        // remaining cases the tempo is passed on, which the output ignores while stopped.
        if (m_session->running() && !m_output->playing()) {
            // Cleared before start(), because the output can fail within that call, and the
            // message it then sends has to stay.
            m_notice->clear();
            m_output->start(m_session->perMinute());
        } else if (!m_session->running() && m_output->playing()) {
            m_output->stop();
        } else {
            m_output->setPerMinute(m_session->perMinute());
        }
        render();
    });
    connect(m_output, &BeatOutput::beat, this, [this] { m_pulse->flare(m_session->perMinute()); });
    connect(m_output, &BeatOutput::failed, this, [this](const QString &message) {
        // The message goes in before the stop, so that a render set off by the stop finds it and
        // shows the label.
        m_notice->setText(message);
        m_session->stop();
    });
    connect(&log, &PracticeLog::changed, this, [this, &log] {
        // An empty log notice is not copied, so a log change without one does not wipe a message
        // from the output.
        if (!log.notice().isEmpty())
            m_notice->setText(log.notice());
    });
    // Closing ends the sitting, which keeps it when long enough.
    connect(this, &QDialog::finished, m_session, &PracticeSession::stop);
    render();
}

QWidget *PracticePanel::rateRow()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel *label = makeLabel(QStringLiteral("节律"), 13);
    m_tempo->setObjectName(QStringLiteral("practice-tempo"));
    m_tempo->setAccessibleName(QStringLiteral("每分钟次数"));
    // The range comes before the value: a spin box holds 0 to 99 by default and would cut a tempo
    // of 120 to 99.
    m_tempo->setRange(practiceRate::slowest, practiceRate::fastest);
    m_tempo->setSuffix(QStringLiteral(" 次/分钟"));
    m_tempo->setValue(m_session->perMinute());
    m_tempo->setMinimumWidth(140);
    // Connected after setValue(), so that filling in the first value is not sent back to the
    // session.
    connect(m_tempo, &QSpinBox::valueChanged, m_session, &PracticeSession::setPerMinute);
    layout->addWidget(label);
    layout->addWidget(m_tempo);
    layout->addStretch(1);
    return row;
}

QWidget *PracticePanel::lengthRow()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(makeLabel(QStringLiteral("时长"), 13));
    for (int minutes : m_session->lengths()) {
        QPushButton *chip = choiceChip(
            QStringLiteral("%1 分钟").arg(minutes), QStringLiteral("practice-minutes-%1").arg(minutes));
        chip->setProperty("value", QString::number(minutes));
        m_lengths->addButton(chip);
        layout->addWidget(chip);
        // clicked is not emitted when code checks a chip, so render() does not call back into
        // setMinutes().
        connect(chip, &QPushButton::clicked, m_session, [this, minutes] { m_session->setMinutes(minutes); });
    }
    layout->addStretch(1);
    return row;
}

void PracticePanel::render()
{
    const bool running = m_session->running();
    m_left->setText(clockText(m_session->secondsLeft()));
    m_left->setAccessibleName(QStringLiteral("剩余时间 ") + m_left->text());
    m_start->setText(running ? QStringLiteral("停止") : QStringLiteral("开始练习"));
    m_start->setAccessibleName(m_start->text());
    // Writing a different value emits valueChanged and so calls setPerMinute(); the comparison
    // ends that round once both agree.
    if (m_tempo->value() != m_session->perMinute())
        m_tempo->setValue(m_session->perMinute());
    checkChip(*m_lengths, QString::number(m_session->minutes()));
    // The length is fixed while a session runs; the tempo box stays open, since the output can
    // take a new tempo between beats.
    for (QAbstractButton *chip : m_lengths->buttons())
        chip->setEnabled(!running);
    m_notice->setVisible(!m_notice->text().isEmpty());
}
