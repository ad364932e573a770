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

QString listFailedText()
{
    return QStringLiteral("无法读取麦克风列表，请检查设备后刷新。");
}

} // namespace

MicrophoneDialog::MicrophoneDialog(VoiceController &controller, QWidget *parent)
    : QDialog(parent)
    , m_controller(controller)
    , m_content(new QVBoxLayout)
    , m_refresh(textButton(QStringLiteral("刷新")))
{
    QVBoxLayout *column
        = dialogParts::column(this, QStringLiteral("microphone-dialog"), QStringLiteral("选择麦克风"));

    auto *content = new QWidget;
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
    content->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    m_refresh->setObjectName(QStringLiteral("microphone-refresh"));
    QPushButton *cancel = outlinedButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("microphone-cancel"));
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

    auto refreshing = refresh();
}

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
    const QPointer<MicrophoneDialog> self(this);
    m_loading = true;
    m_error.reset();
    redraw();
    std::optional<QList<AudioInputDevice>> devices;
    try {
        auto listing = m_controller.listInputDevices();
        devices = co_await listing;
    } catch (...) {
        // Shown below, once it is known that the dialog is still there.
    }
    if (!self)
        co_return;
    if (devices)
        m_devices = *devices;
    else
        m_error = listFailedText();
    m_loading = false;
    redraw();
}

void MicrophoneDialog::select(std::optional<AudioInputDevice> device)
{
    if (m_controller.phase() != VoicePhase::idle || m_loading)
        return;
    m_answer.give(Selection { std::move(device) });
    accept();
}

void MicrophoneDialog::redraw()
{
    m_refresh->setEnabled(!m_loading);
    while (QLayoutItem *item = m_content->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_loading) {
        auto *progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("microphone-loading"));
        progress->setAccessibleName(QStringLiteral("正在读取麦克风列表"));
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedHeight(6);
        m_content->addWidget(progress);
    } else if (m_error) {
        QLabel *error = makeLabel(*m_error, 11, false, QColor(theme::error));
        error->setObjectName(QStringLiteral("microphone-error"));
        m_content->addWidget(error);
    } else {
        if (m_devices.isEmpty()) {
            QLabel *empty = makeLabel(
                QStringLiteral("未找到麦克风，请连接设备后刷新。"), 11, false, QColor(theme::mutedText));
            empty->setObjectName(QStringLiteral("microphone-empty"));
            m_content->addWidget(empty);
        }
        const std::optional<AudioInputDevice> &selected = m_controller.selectedDevice();
        QPushButton *systemDefault
            = entry(QStringLiteral("microphone-system-default"), QStringLiteral("系统默认"),
                QStringLiteral("跟随系统当前默认输入设备"), !selected && !m_devices.isEmpty());
        // With no device at all there is no default to follow.
        systemDefault->setEnabled(!m_devices.isEmpty());
        connect(systemDefault, &QPushButton::clicked, this, [this] { select(std::nullopt); });
        for (const AudioInputDevice &device : std::as_const(m_devices)) {
            QPushButton *button = entry(QStringLiteral("microphone-device-") + device.id, device.label,
                QString(), selected && selected->id == device.id);
            connect(button, &QPushButton::clicked, this, [this, device] { select(device); });
        }
    }
    m_content->addStretch(1);
}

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
