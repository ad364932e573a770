/*
 * Shows the voice settings and the recording buttons, and hands what the user does to the page.
 * The constructor builds the widgets, row() connects them, and render() sets them from the state
 * of the page and the controller. Clicks change the page and not the other controls here, so
 * render() has to run again after a change for the controls to follow. The level meter is the
 * exception: it takes its level straight from the controller's signal.
 */
#include "app/teaching/study_page/voice_controls.h"

#include "app/microphone/microphone_selector.h"
#include "app/teaching/study_page/study_page.h"
#include "app/ui/answer_buttons.h"
#include "app/ui/choice_chip.h"
#include "app/ui/flow_layout.h"
#include "app/ui/level_meter.h"
#include "app/ui/page_icons.h"
#include "app/ui/switch_button.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"
#include "app/ui/voice_icons.h"
#include "app/voice/voice_service.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Used both as the chips' value property and as the choice render() passes to checkChip(), so the
// two places have to share the same strings.
const QString typing = QStringLiteral("text");
const QString dictation = QStringLiteral("voice");
const QString autoReadHelp = QStringLiteral(
    "默认关闭。开启后朗读新生成的完整回答；也可在回答旁手动朗读。普通话女声，可随时停止朗读。");

QLabel *line(const char *key, QRgb colour)
{
    QLabel *label = makeLabel(QString(), 12, false, QColor(colour));
    label->setObjectName(QString::fromLatin1(key));
    // Keeps status and error texts literal; Qt would otherwise render a text that looks like HTML
    // as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setVisible(false);
    return label;
}

// An empty text hides the label, so it takes no room in the layout.
void showLine(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

} // namespace

// The page and the controller are held by reference and must outlive this widget.
VoiceControls::VoiceControls(StudyPage &page, VoiceController &controller, QWidget *parent)
    : QWidget(parent)
    , m_page(page)
    , m_controller(controller)
    , m_inputs(new QButtonGroup(this))
    , m_selector(new MicrophoneSelector(
          controller,
          [&page](std::optional<AudioInputDevice> device) { return page.selectMicrophone(device); },
          [&page](std::optional<AudioOutputDevice> device) { return page.selectSpeaker(device); },
          page.store(),
          [&page](QWidget &screen, std::optional<QString> reportFile) {
              // The setup function is fetched from the page on each call, not when the selector is
              // built.
              return page.microphoneSetup()(screen, std::move(reportFile));
          }))
    , m_autoRead(new SwitchButton(QStringLiteral("自动朗读")))
    , m_autoSend(new SwitchButton(QStringLiteral("识别后直接发送")))
    , m_record(outlinedButton(QString()))
    , m_cancel(textButton(QString()))
    , m_hint(line("voice-hint", 0xFF8A8F8D))
    , m_status(line("voice-status", theme::seed))
    , m_meter(new LevelMeter)
    , m_error(line("voice-error", theme::warning))
{
    setObjectName(QStringLiteral("voice-controls"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(row());
    // The hint and the status share a line whose room stays while both are empty, so the
    // controls above it do not jump when reading aloud starts and stops.
    auto *statusPlace = new QWidget;
    auto *statusLines = new QVBoxLayout(statusPlace);
    statusLines->setContentsMargins(0, 0, 0, 0);
    statusLines->setSpacing(0);
    statusLines->addWidget(m_hint);
    statusLines->addWidget(m_status);
    m_meter->setObjectName(QStringLiteral("voice-level"));
    m_meter->setMaximumWidth(240);
    m_meter->setVisible(false);
    statusLines->addWidget(m_meter);
    connect(&m_controller, &VoiceController::levelChanged, m_meter, &LevelMeter::setLevel);
    // One line of text in the status font, the least height kept while hint, status and meter are
    // all hidden.
    statusPlace->setMinimumHeight(m_status->fontMetrics().height());
    layout->addWidget(statusPlace);
    layout->addWidget(m_error);
    // Gives the controls their first state; until here the record and cancel buttons have no text.
    render();
}

QWidget *VoiceControls::row()
{
    auto *row = new QWidget;
    auto *flow = new FlowLayout(row, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto &[label, value] :
        { std::pair { QStringLiteral("打字"), typing }, std::pair { QStringLiteral("语音"), dictation } }) {
        QPushButton *chip = choiceChip(label, QStringLiteral("input-") + value);
        chip->setProperty("value", value);
        m_inputs->addButton(chip);
        flow->addWidget(chip);
    }
    // The positions follow the order in the loop above: typing is 0, dictation is 1. Changing that
    // order would swap what the chips do.
    connect(m_inputs->buttons().at(0), &QPushButton::clicked, &m_page,
        [page = &m_page] { page->chooseTyping(); });
    connect(
        m_inputs->buttons().at(1), &QPushButton::clicked, &m_page, [page = &m_page] { page->chooseVoice(); });
    flow->addWidget(m_selector);

    m_autoRead->setObjectName(QStringLiteral("auto-read"));
    connect(
        m_autoRead, &SwitchButton::clicked, &m_page, [page = &m_page](bool on) { page->setAutoRead(on); });
    auto *help = new QToolButton;
    help->setObjectName(QStringLiteral("auto-read-help"));
    help->setAccessibleName(QStringLiteral("自动朗读是什么？"));
    help->setToolTip(autoReadHelp);
    help->setIcon(pageIcon(PageIcon::help, QColor(theme::mutedText)));
    help->setAutoRaise(true);
    help->setCursor(Qt::PointingHandCursor);
    // A click shows the same text as hovering, for use without a mouse pointer to rest on the
    // button.
    connect(help, &QToolButton::clicked, help,
        [help] { QToolTip::showText(help->mapToGlobal(help->rect().bottomLeft()), autoReadHelp, help); });
    // Switch and help button share one widget, so the flow layout cannot break the line between
    // them.
    auto *autoRead = new QWidget;
    auto *autoReadRow = new QHBoxLayout(autoRead);
    autoReadRow->setContentsMargins(0, 0, 0, 0);
    autoReadRow->setSpacing(0);
    autoReadRow->addWidget(m_autoRead);
    autoReadRow->addWidget(help);
    flow->addWidget(autoRead);

    m_autoSend->setObjectName(QStringLiteral("auto-send"));
    connect(
        m_autoSend, &SwitchButton::clicked, &m_page, [page = &m_page](bool on) { page->setAutoSend(on); });
    flow->addWidget(m_autoSend);

    m_record->setObjectName(QStringLiteral("voice-record"));
    // One button both starts and ends a recording. The phase is read at the click, so the action
    // follows the controller's state and not the label last rendered.
    connect(m_record, &QPushButton::clicked, &m_page, [this] {
        if (m_controller.phase() == VoicePhase::recording)
            m_page.finishVoice();
        else
            m_page.startRecording();
    });
    flow->addWidget(m_record);

    m_cancel->setObjectName(QStringLiteral("cancel-voice"));
    // The same call serves each phase in which the button shows, from cancelling a recording to
    // stopping reading aloud.
    connect(m_cancel, &QPushButton::clicked, &m_page, &StudyPage::stopVoice);
    flow->addWidget(m_cancel);
    return row;
}

// Sets each control afresh from the page and the controller, so it can be called at any time and
// as often as needed. Until the preferences are loaded the chips, both switches and the record
// button stay disabled.
void VoiceControls::render()
{
    const bool loaded = m_page.voicePreferencesLoaded();
    const bool busy = m_page.busy();
    const bool voiceInput = m_page.voiceInput();
    const VoicePhase phase = m_controller.phase();
    const bool idle = phase == VoicePhase::idle;

    checkChip(*m_inputs, voiceInput ? dictation : typing);
    for (QAbstractButton *chip : m_inputs->buttons())
        chip->setEnabled(loaded && !busy);
    // The selector keeps its own rules: its last report stays readable while the page is busy.
    m_selector->setInputs(loaded && !busy, voiceInput);
    m_autoRead->setChecked(m_page.autoRead());
    // Unlike the other controls, this switch stays usable while the page is busy.
    m_autoRead->setEnabled(loaded);
    m_autoSend->setVisible(voiceInput);
    m_autoSend->setChecked(m_page.autoSend());
    // Locked while capturing, so the choice cannot change between the start of a recording and its
    // recognised text.
    m_autoSend->setEnabled(loaded && !busy && !m_page.voice().capturing());
    m_record->setVisible(voiceInput);
    // Recording is not excluded, because the same button must then end it. Starting and
    // recognising are, as there is nothing to begin or finish in them.
    renderRecordButton(loaded && !busy && phase != VoicePhase::starting && phase != VoicePhase::recognizing);
    // Does not depend on busy, so whatever the controller is doing can still be stopped.
    m_cancel->setVisible(!idle);
    m_cancel->setText(phase == VoicePhase::reading ? QStringLiteral("停止朗读") : QStringLiteral("取消"));

    const QString status = m_controller.status();
    // The hint gives way as soon as there is a status or the controller leaves idle. With typing
    // chosen it stays hidden.
    showLine(m_hint,
        voiceInput && idle && status.isEmpty()
            ? (m_page.autoSend() ? QStringLiteral("最多 60 秒，结束录音后识别并直接发送。")
                                 : QStringLiteral("最多 60 秒，先看文字，可修改后手动发送。"))
            : QString());
    showLine(m_status, status);
    const bool recording = phase == VoicePhase::recording;
    // Clears the last level, so the next recording does not begin with the meter where the former
    // one left it.
    if (!recording)
        m_meter->setLevel({});
    m_meter->setVisible(recording);
    showLine(m_error, m_controller.error().value_or(QString()));
}

// While recording, the label holds the seconds so far, such as "结束录音 12s", and so moves on only
// when render() runs again. The caller decides about enabled, since that also depends on the page.
void VoiceControls::renderRecordButton(bool enabled)
{
    const bool recording = m_controller.phase() == VoicePhase::recording;
    const QString text = recording ? QStringLiteral("结束录音 %1s").arg(m_controller.recordedSeconds())
                                   : QStringLiteral("开始录音");
    m_record->setText(text);
    // Set along with the text, so a screen reader announces the action the button has now.
    m_record->setAccessibleName(text);
    m_record->setIcon(voiceIcon(recording ? VoiceIcon::stop : VoiceIcon::microphone, QColor(theme::seed)));
    m_record->setEnabled(enabled);
}
