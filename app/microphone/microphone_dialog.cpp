/*
 * Lists the audio devices of one direction and turns a click on one of them into a single answer.
 * `refresh` asks the controller for the devices and leaves the outcome in `m_loading`, `m_error`
 * and `m_devices`; `redraw` then rebuilds the content from those fields and the controller's
 * selected device. A click on a card runs `select`, which gives the answer first and closes the
 * dialog second. The first answer given is the one that counts, so `done` and the destructor can
 * both give none afterwards without undoing a choice.
 */
#include "app/microphone/microphone_dialog.h"

#include "app/ui/answer_buttons.h"
#include "app/ui/dialog_parts.h"
#include "app/ui/tap_card.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"
#include "app/voice/voice_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The dialog's words for one kind of device.
struct DeviceTexts final {
    const char *key; // the start of every control's object name
    QString title;
    QString followDefault;
    QString loading;
    QString none;
    QString listFailed;
};

// Anything but `output` gets the microphone texts.
DeviceTexts textsFor(DeviceDirection direction)
{
    if (direction == DeviceDirection::output)
        return { "speaker", QStringLiteral("选择扬声器"), QStringLiteral("跟随系统当前默认输出设备"),
            QStringLiteral("正在读取扬声器列表"), QStringLiteral("未找到扬声器或耳机，请连接设备后刷新。"),
            QStringLiteral("无法读取扬声器列表，请检查设备后刷新。") };
    return { "microphone", QStringLiteral("选择麦克风"), QStringLiteral("跟随系统当前默认输入设备"),
        QStringLiteral("正在读取麦克风列表"), QStringLiteral("未找到麦克风，请连接设备后刷新。"),
        QStringLiteral("无法读取麦克风列表，请检查设备后刷新。") };
}

} // namespace

MicrophoneDialog::MicrophoneDialog(VoiceController &controller, DeviceDirection direction, QWidget *parent)
    : QDialog(parent)
    , m_controller(controller)
    , m_direction(direction)
    , m_content(new QVBoxLayout)
    , m_refresh(textButton(QStringLiteral("刷新")))
{
    QVBoxLayout *column = dialogParts::column(this, _key("dialog"), textsFor(direction).title);

    auto *content = new QWidget;
    // The layout has to be in place before `setWidget`: a scroll area does not show content whose
    // layout is added afterwards.
    content->setLayout(m_content);
    m_content->setContentsMargins(0, 4, 0, 4);
    m_content->setSpacing(8);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(420);
    scroll->setMinimumHeight(220);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // `setWidget` switches the content's background filling on, so switching it off only works
    // after that call.
    content->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    m_refresh->setObjectName(_key("refresh"));
    QPushButton *cancel = outlinedButton(QStringLiteral("取消"));
    cancel->setObjectName(_key("cancel"));
    // Buttons in a dialog are auto-default, so Enter could otherwise press one that the user did
    // not choose.
    for (QPushButton *button : { m_refresh, cancel })
        button->setAutoDefault(false);
    connect(m_refresh, &QPushButton::clicked, this, [this] { auto refreshing = refresh(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_refresh);
    row->addWidget(cancel);
    column->addSpacing(4);
    column->addLayout(row);

    // The coroutine runs up to its first wait right here, so the loading bar is in place before
    // the dialog is shown. Dropping the task does not cancel the listing.
    auto refreshing = refresh();
}

// Joins the direction's key and the part: "cancel" becomes "speaker-cancel" for output and
// "microphone-cancel" for input.
QString MicrophoneDialog::_key(const char *part) const
{
    return QString::fromLatin1(textsFor(m_direction).key) + u'-' + QString::fromLatin1(part);
}

// A reference into the controller, not a copy: use it at once and do not keep it across a
// `co_await`.
const std::optional<AudioDevice> &MicrophoneDialog::_selected() const
{
    return m_direction == DeviceDirection::output ? m_controller.selectedOutputDevice()
                                                  : m_controller.selectedDevice();
}

// Covers deletion without closing, for instance together with the parent: whoever awaits the
// answer resumes with none instead of waiting forever.
MicrophoneDialog::~MicrophoneDialog()
{
    m_answer.give(std::nullopt);
}

void MicrophoneDialog::done(int result)
{
    // A chosen device was answered by `select` already; this gives none for the other ways out.
    m_answer.give(std::nullopt);
    QDialog::done(result);
}

QCoro::Task<> MicrophoneDialog::refresh()
{
    // The dialog can be deleted while the listing runs; after the wait no member may be touched
    // until this pointer has been checked.
    const QPointer<MicrophoneDialog> self(this);
    m_loading = true;
    m_error.reset();
    redraw();
    std::optional<QList<AudioDevice>> devices;
    try {
        auto listing = m_direction == DeviceDirection::output ? m_controller.listOutputDevices()
                                                              : m_controller.listInputDevices();
        devices = co_await listing;
    } catch (...) {
        // Shown below, once it is known that the dialog is still there.
    }
    if (!self)
        co_return;
    // After a failure `m_devices` keeps its earlier content, but `redraw` shows the error in its
    // place.
    if (devices)
        m_devices = *devices;
    else
        m_error = textsFor(m_direction).listFailed;
    m_loading = false;
    redraw();
}

// A click that comes at the wrong moment is ignored and leaves the dialog open. The answer must be
// given before `accept`, because `accept` leads to `done`, which gives none.
void MicrophoneDialog::select(std::optional<AudioInputDevice> device)
{
    if (m_controller.phase() != VoicePhase::idle || m_loading)
        return;
    m_answer.give(Selection { std::move(device) });
    accept();
}

void MicrophoneDialog::redraw()
{
    const DeviceTexts texts = textsFor(m_direction);
    m_refresh->setEnabled(!m_loading);
    // Empties the layout from the front; the stretch at the end has no widget, and deleting null
    // does nothing. The refresh button lies outside this layout, so its click can lead here
    // without deleting the button that sent it.
    while (QLayoutItem *item = m_content->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_loading) {
        auto *progress = new QProgressBar;
        progress->setObjectName(_key("loading"));
        progress->setAccessibleName(texts.loading);
        // An equal minimum and maximum makes the bar a busy indicator without a percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedHeight(6);
        m_content->addWidget(progress);
    } else if (m_error) {
        QLabel *error = makeLabel(*m_error, 11, false, QColor(theme::error));
        error->setObjectName(_key("error"));
        m_content->addWidget(error);
    } else {
        if (m_devices.isEmpty()) {
            QLabel *empty = makeLabel(texts.none, 11, false, QColor(theme::mutedText));
            empty->setObjectName(_key("empty"));
            m_content->addWidget(empty);
        }
        // A selected device that is missing from the list leaves every card plain: with "a"
        // selected and "b" and "c" listed, neither they nor the system default are highlighted.
        const std::optional<AudioDevice> &selected = _selected();
        QPushButton *systemDefault = entry(_key("system-default"), QStringLiteral("系统默认"),
            texts.followDefault, !selected && !m_devices.isEmpty());
        // With no device at all there is no default to follow.
        systemDefault->setEnabled(!m_devices.isEmpty());
        connect(systemDefault, &QPushButton::clicked, this, [this] { select(std::nullopt); });
        for (const AudioDevice &device : std::as_const(m_devices)) {
            QPushButton *button = entry(
                _key("device-") + device.id, device.label, QString(), selected && selected->id == device.id);
            // The device is captured by value, since a later `refresh` replaces the list that the
            // loop reads from.
            connect(button, &QPushButton::clicked, this, [this, device] { select(device); });
        }
    }
    m_content->addStretch(1);
}

// Appends the card to the end of the content, so the order of the calls is the order on screen.
QPushButton *MicrophoneDialog::entry(
    const QString &key, const QString &title, const QString &subtitle, bool current)
{
    auto *card = new TapCard;
    card->setObjectName(key);
    card->setAccessibleName(title);
    card->setProperty("current", current);
    if (current)
        theme::setSheet(*card,
            QStringLiteral("TapCard { background: %1; border: 2px solid %2; border-radius: 14px; }")
                .arg(theme::primaryContainer.name(), theme::seed.name()));
    card->addContent(
        makeLabel(title, 12, current, QColor(current ? theme::onPrimaryContainer : viewColour::text)));
    if (!subtitle.isEmpty())
        card->addContent(makeLabel(subtitle, 10, false, QColor(theme::mutedText)));
    m_content->addWidget(card);
    return card;
}
