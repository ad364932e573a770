/*
 * Shows the chosen microphone and speaker and leads to the device dialog, the microphone check and
 * the last check's report. `open` and `diagnose` both wait for a window's answer and then hand the
 * device to a select action; `m_busy` is set meanwhile, so that one run excludes another. Each
 * wait can outlast the widget or a change of the controller's phase, so both are looked at again
 * afterwards. `redraw` derives the buttons and the hint from the current state and follows every
 * change of the controller. `_offer` proposes a check and leads into `diagnose` when accepted.
 */
#include "app/microphone/microphone_selector.h"

#include "app/core/failures.h"
#include "app/core/file_reading.h"
#include "app/core/json.h"
#include "app/core/off_thread.h"
#include "app/core/one_shot.h"
#include "app/data/storage.h"
#include "app/microphone/microphone_dialog.h"
#include "app/microphone/microphone_setup_window.h"
#include "app/platform/durable_file.h"
#include "app/ui/answer_buttons.h"
#include "app/ui/dialog_parts.h"
#include "app/ui/line_icon.h"
#include "app/ui/message_bar.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"
#include "app/ui/voice_icons.h"
#include "app/voice/voice_service.h"

#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace {

using namespace std::chrono_literals;

constexpr auto noticeTime = 4s;
// The selector's button stays one line; longer device names end in an ellipsis.
constexpr int labelWidth = 240;

// 24-unit line drawings: a microphone on its stand, and a clipboard with lines of text.
constexpr char microphoneShape[]
    = R"(<rect x="9" y="3" width="6" height="11" rx="3"/><path d="M5.5 11a6.5 6.5 0 0 0 13 0M12 17.5V21M8.5 21h7"/>)";
constexpr char reportShape[] = R"(<rect x="5" y="4" width="14" height="17" rx="2"/><path d="M9 3h6v3H9z"/>)"
                               R"(<path d="M8.5 11h7M8.5 14.5h7M8.5 18h4"/>)";

// "检测时间：" and the stored time, a reminder, then each device's line; fails on a report
// that is not an object with a `time` text and a `results` array of device and message texts.
QString reportText(const Json &report)
{
    // The object test comes first, because the lookups after it presuppose an object. An empty
    // `results` array passes and yields the time and the reminder alone.
    if (!report.is_object() || !report.contains("results") || !report.at("results").is_array())
        throw FormatFailure(QStringLiteral("检测报告格式不正确"));
    QStringList lines;
    for (const Json &result : report.at("results"))
        lines.append(requireText(result, "device") + QStringLiteral("：") + requireText(result, "message"));
    // A blank line separates the devices: time "T" with results A/ok and B/silent ends in "A：ok",
    // an empty line and "B：silent".
    return QStringLiteral("检测时间：") + requireText(report, "time")
        + QStringLiteral("\n仅代表当时状态，设备或环境变化后请重新检测。\n\n")
        + lines.join(QStringLiteral("\n\n"));
}

// The dialog's result once it closes (Rejected when it goes away unanswered); it deletes itself.
OneShot<int> resultOf(QDialog *dialog)
{
    // Both handlers hold copies that share one answer. After a normal close `finished` gives the
    // code and the later `destroyed` changes nothing; a dialog deleted along with its parent emits
    // only `destroyed`, which keeps the waiting coroutine from hanging.
    OneShot<int> result;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, [result](int code) mutable { result.give(code); });
    QObject::connect(dialog, &QObject::destroyed, [result]() mutable { result.give(QDialog::Rejected); });
    // Opened only once both handlers are connected, and without blocking: the caller awaits the
    // result instead.
    dialog->open();
    return result;
}

// "先检测一下麦克风？": accepted means "开始检测".
QDialog *offerDialog(QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    QVBoxLayout *column = dialogParts::column(
        dialog, QStringLiteral("microphone-offer-dialog"), QStringLiteral("先检测一下麦克风？"));
    column->addWidget(makeLabel(
        QStringLiteral("说几句话，软件会检查哪些设备有声音并推荐合适的麦克风。全程在本机完成。"), 11));
    QPushButton *later = textButton(QStringLiteral("暂不检测"));
    later->setObjectName(QStringLiteral("microphone-offer-later"));
    QPushButton *start = filledButton(QStringLiteral("开始检测"));
    start->setObjectName(QStringLiteral("microphone-offer-start"));
    // Keeps Enter from pressing a button merely because it is auto-default.
    for (QPushButton *button : { later, start })
        button->setAutoDefault(false);
    QObject::connect(later, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(start, &QPushButton::clicked, dialog, &QDialog::accept);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(later);
    row->addWidget(start);
    column->addSpacing(8);
    column->addLayout(row);
    // The offer's own answer is the one a keyboard user lands on.
    start->setFocus();
    return dialog;
}

QString disconnectedText()
{
    return QStringLiteral("该设备已断开，请连接后重新检测。");
}

QString setupFailedText()
{
    return QStringLiteral("无法打开检测窗口，请稍后重试。");
}

} // namespace

MicrophoneSelector::MicrophoneSelector(VoiceController &controller, MicrophoneSelectAction select,
    MicrophoneSelectAction selectSpeaker, std::shared_ptr<LocalStore> store, MicrophoneSetupOpener openSetup,
    QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_select(std::move(select))
    , m_selectSpeaker(std::move(selectSpeaker))
    , m_store(std::move(store))
    , m_openSetup(std::move(openSetup))
    , m_choose(textButton(QString(), lineIcon(microphoneShape, QColor(theme::seed))))
    , m_speaker(textButton(QString(), voiceIcon(VoiceIcon::speaker, QColor(theme::seed))))
    , m_diagnose(textButton(QStringLiteral("检测")))
    , m_reportButton(new QToolButton)
    , m_hint(
          makeLabel(QStringLiteral("设备没有声音？点击“检测”重新检查。"), 9, false, QColor(theme::mutedText)))
{
    m_choose->setObjectName(QStringLiteral("microphone-selector"));
    m_choose->setIconSize(QSize(18, 18));
    m_speaker->setObjectName(QStringLiteral("speaker-selector"));
    m_speaker->setIconSize(QSize(18, 18));
    m_diagnose->setObjectName(QStringLiteral("microphone-diagnose"));
    m_reportButton->setObjectName(QStringLiteral("microphone-last-report"));
    m_reportButton->setToolTip(QStringLiteral("上次检测结果"));
    m_reportButton->setAccessibleName(QStringLiteral("上次检测结果"));
    m_reportButton->setIcon(lineIcon(reportShape, QColor(theme::seed)));
    m_reportButton->setIconSize(QSize(20, 20));
    m_reportButton->setCursor(Qt::PointingHandCursor);
    m_reportButton->setFixedSize(36, 36);
    theme::setSheet(*m_reportButton,
        QStringLiteral("QToolButton { border: none; border-radius: 18px; }"
                       "QToolButton:hover { background: #E8F2EC; }"));
    m_hint->setObjectName(QStringLiteral("microphone-hint"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *row = new QHBoxLayout;
    row->setSpacing(2);
    row->addWidget(m_choose);
    row->addWidget(m_diagnose);
    row->addWidget(m_reportButton);
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(m_speaker, 0, Qt::AlignLeft);
    column->addWidget(m_hint);

    connect(m_choose, &QPushButton::clicked, this, [this] { auto opening = open(); });
    connect(m_speaker, &QPushButton::clicked, this, [this] { auto opening = open(DeviceDirection::output); });
    connect(m_diagnose, &QPushButton::clicked, this, [this] { auto diagnosing = diagnose(); });
    connect(m_reportButton, &QToolButton::clicked, this, &MicrophoneSelector::showLastReport);
    connect(&m_controller, &VoiceController::changed, this, &MicrophoneSelector::redraw);

    // The two device buttons were made without text; this first pass fills in their labels and
    // settles what is enabled and visible.
    redraw();
    // Runs on in the background; the report button appears when the reading succeeds.
    auto reading = readReport();
    offer();
}

void MicrophoneSelector::setInputs(bool enabled, bool offer)
{
    m_enabled = enabled;
    m_offerAllowed = offer;
    redraw();
    // The parameter hides the method of the same name, hence `this->`. Repeated calls are
    // harmless, since `offer` keeps track of whether it has already scheduled one.
    this->offer();
}

// None without a store: `readReport` then does nothing, and the setup window is opened without a
// report path.
std::optional<QString> MicrophoneSelector::reportFile() const
{
    if (!m_store)
        return std::nullopt;
    return m_store->path(QString::fromLatin1(lastCheckFileName));
}

// The condition for starting a run. Code inside a run cannot use it to check again, because the
// run itself has set `m_busy`; it tests the other two conditions directly.
bool MicrophoneSelector::ready() const
{
    return m_enabled && m_controller.phase() == VoicePhase::idle && !m_busy;
}

// Reads and parses the stored report, and replaces `m_lastReport` only when all of that worked. A
// missing file, like a malformed one, leaves the text that was there before.
QCoro::Task<> MicrophoneSelector::readReport()
{
    const std::optional<QString> file = reportFile();
    if (!file)
        co_return;
    const QPointer<MicrophoneSelector> self(this);
    try {
        // The path is captured by value, so the worker thread does not touch the widget.
        auto reading = offThread([path = *file] { return readFileIfPresent(path, QString()); });
        const std::optional<QByteArray> bytes = co_await reading;
        if (!bytes)
            co_return;
        // Formatting needs no member and may run before the check that the widget still exists;
        // the assignment below may not.
        const QString text = reportText(parseJson(*bytes));
        if (!self)
            co_return;
        m_lastReport = text;
        redraw();
    } catch (...) {
        // An unreadable report leaves the last one in place.
    }
}

// Runs the check, rereads the report and selects the device that the check returned, provided it
// is still connected. Failures of any step, the selection included, end in one message and are not
// passed on to the caller.
QCoro::Task<> MicrophoneSelector::diagnose()
{
    if (!ready())
        co_return;
    const QPointer<MicrophoneSelector> self(this);
    m_busy = true;
    redraw();
    try {
        // A copy in the coroutine's frame: the callable stays alive during the wait even if the
        // widget, and `m_openSetup` with it, is destroyed.
        const MicrophoneSetupOpener openSetup = m_openSetup;
        auto checking = openSetup(*this, reportFile());
        const std::optional<AudioInputDevice> chosen = co_await checking;
        if (!self)
            co_return;
        // Done whether or not a device was chosen, so that a report stored during the check is
        // shown in either case.
        auto reading = readReport();
        co_await reading;
        // Tests `self` first, since the other two conditions read members. It leaves out `m_busy`,
        // which is true throughout this run.
        const auto stillReady
            = [&self] { return self && self->m_enabled && self->m_controller.phase() == VoicePhase::idle; };
        if (chosen && stillReady()) {
            // The device may have been unplugged since it was checked, so its id is looked up in a
            // fresh list before it is selected.
            auto listing = m_controller.listInputDevices();
            const QList<AudioInputDevice> devices = co_await listing;
            // The listing was another wait, during which recording may have begun or the inputs
            // may have been disabled; the choice is then dropped without a message.
            if (stillReady()) {
                const bool listed = std::any_of(devices.begin(), devices.end(),
                    [&chosen](const AudioInputDevice &device) { return device.id == chosen->id; });
                if (listed) {
                    // Copied for the same reason as the opener: the action has to outlive its own
                    // coroutine.
                    const MicrophoneSelectAction select = m_select;
                    auto selecting = select(chosen);
                    co_await selecting;
                } else {
                    showMessageBar(this, disconnectedText(), noticeTime);
                }
            }
        }
    } catch (...) {
        if (self)
            showMessageBar(self, setupFailedText(), noticeTime);
    }
    if (!self)
        co_return;
    // Reached after success and failure alike, so a failed check does not leave the buttons
    // disabled.
    m_busy = false;
    redraw();
}

// Lets the user pick a device for one direction and passes it to that direction's action. Unlike
// `diagnose`, it passes a failure on to whoever awaits it.
QCoro::Task<> MicrophoneSelector::open(DeviceDirection direction)
{
    if (!ready())
        co_return;
    const QPointer<MicrophoneSelector> self(this);
    m_busy = true;
    redraw();
    std::exception_ptr failure;
    try {
        auto *dialog = new MicrophoneDialog(m_controller, direction, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Taken before the dialog opens, as the dialog deletes itself on closing while this copy
        // of the answer stays valid.
        const OneShot<std::optional<Selection>> answer = dialog->answer();
        dialog->open();
        const std::optional<Selection> selection = co_await answer;
        // The optional has two levels: no selection means cancelled and changes nothing, whereas a
        // selection without a device means the system default and is passed on as none.
        if (self && selection && m_enabled && m_controller.phase() == VoicePhase::idle) {
            const MicrophoneSelectAction select
                = direction == DeviceDirection::output ? m_selectSpeaker : m_select;
            auto selecting = select(selection->device);
            co_await selecting;
        }
    } catch (...) {
        // Kept rather than thrown on at once, so that `m_busy` is cleared and the buttons are
        // redrawn first.
        failure = std::current_exception();
    }
    if (self) {
        m_busy = false;
        redraw();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void MicrophoneSelector::offer()
{
    // Without a store there is no place for the marker that records the offer as made, so none is
    // made.
    if (!m_offerAllowed || !m_enabled || m_offered || !m_store)
        return;
    // After the frame being drawn, so the offer comes over a finished screen.
    m_offered = true;
    // With `this` as context the timer does not fire once the widget is gone. `m_offered` is set
    // before it, so a second call in the meantime schedules nothing.
    QTimer::singleShot(0, this, [this] { auto offering = _offer(); });
}

QCoro::Task<> MicrophoneSelector::_offer()
{
    const QPointer<MicrophoneSelector> self(this);
    // Taken now: the marker is written even when the selector goes while the dialog is open.
    const QString marker = m_store->path(QString::fromLatin1(setupPromptedFileName));
    try {
        // `m_offered` stays true here, which spares this widget further looks at the file.
        if (QFileInfo::exists(marker)) {
            redraw();
            co_return;
        }
        // A later rebuild offers again.
        if (m_controller.phase() != VoicePhase::idle || m_busy) {
            // Cleared so that the next `setInputs` can schedule the offer again; no marker has
            // been written yet.
            m_offered = false;
            redraw();
            co_return;
        }
        m_busy = true;
        redraw();
        // The dialog is a child of this widget: if the widget goes first, the answer is Rejected
        // and the marker is still written below.
        const OneShot<int> answer = resultOf(offerDialog(this));
        const int result = co_await answer;
        const bool start = result == QDialog::Accepted;
        // Whatever the answer: the offer is made once per account.
        auto marking = offThread([marker] {
            // The folder holds the learner's data: made private, like every write into it.
            const auto failed = writeFileDurably(std::filesystem::path(marker.toStdU16String()), "prompted");
            Q_UNUSED(failed) // a marker not written only means the offer comes once more
        });
        // Waited for before the check starts, so the attempt to write the marker is over by then,
        // however long the check takes.
        co_await marking;
        if (!self)
            co_return;
        // Has to come before `diagnose`, which returns at once while `m_busy` is set.
        m_busy = false;
        if (start) {
            auto diagnosing = diagnose();
            co_await diagnosing;
        }
    } catch (...) {
        // The offer is a courtesy; nothing of it fails towards the learner.
    }
    if (self)
        redraw();
}

// The label receives the text as it is now; a report read later does not change a dialog that is
// already open.
void MicrophoneSelector::showLastReport()
{
    if (!m_lastReport || m_busy)
        return;
    auto *dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QVBoxLayout *column = dialogParts::column(
        dialog, QStringLiteral("microphone-report-dialog"), QStringLiteral("上次检测结果"));
    QLabel *text = makeLabel(*m_lastReport, 11);
    text->setObjectName(QStringLiteral("microphone-report-text"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The scroll area stretches the label to its own height, and a label centres its text
    // vertically by default, so a short report would float in the middle.
    text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(text);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    QPushButton *close = outlinedButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("microphone-report-close"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    column->addWidget(close, 0, Qt::AlignRight);
    dialog->resize(480, 380);
    dialog->open();
}

// Only reads state and sets widget properties, so it can be called at any time, as the
// controller's `changed` signal does.
void MicrophoneSelector::redraw()
{
    const std::optional<AudioInputDevice> &selected = m_controller.selectedDevice();
    const QString label
        = QStringLiteral("麦克风：") + (selected ? selected->label : QStringLiteral("系统默认"));
    const std::optional<AudioOutputDevice> &speaker = m_controller.selectedOutputDevice();
    const QString speakerLabel
        = QStringLiteral("扬声器：") + (speaker ? speaker->label : QStringLiteral("系统默认"));
    for (const auto &[button, text] :
        { std::pair { m_choose, label }, std::pair { m_speaker, speakerLabel } }) {
        // The limit covers the prefix as well as the device name. The full text stays available as
        // tooltip and accessible name.
        button->setText(button->fontMetrics().elidedText(text, Qt::ElideRight, labelWidth));
        button->setAccessibleName(text);
        button->setToolTip(text);
    }
    const bool isReady = ready();
    m_choose->setEnabled(isReady);
    m_speaker->setEnabled(isReady);
    m_diagnose->setEnabled(isReady);
    m_reportButton->setVisible(m_lastReport.has_value());
    // Depends on `m_busy` alone, not on `ready`: the last report can also be read while the
    // controller is active or the inputs are disabled.
    m_reportButton->setEnabled(!m_busy);

    const std::optional<QString> &error = m_controller.error();
    // The status has to say that it is waiting for the microphone with at least 3 seconds
    // recorded: at 2 seconds the hint stays hidden, at 3 it appears. Both this test and the one on
    // the error search the controller's Chinese wording, so changing those texts there changes
    // when the hint shows.
    const bool noSound
        = m_controller.recordedSeconds() >= 3 && m_controller.status().contains(QStringLiteral("等待麦克风"));
    m_hint->setVisible((error && error->contains(QStringLiteral("麦克风"))) || noSound);
}
