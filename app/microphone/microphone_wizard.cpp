/*
 * Lays out the check screen and keeps it in step with the diagnostics engine it owns. Clicks start
 * the engine's scan, skip, stop and preview; the engine's `changed` signal leads back to `redraw`,
 * which sets the widgets from the engine's state together with `m_saving` and `m_error`. Result
 * cards are rebuilt only when their keys differ, so a moving level leaves them alone. Both ways of
 * picking a device end in `choose`, which locks the buttons while the action runs. On destruction
 * the engine moves into a coroutine that outlives the widget.
 */
#include "app/microphone/microphone_wizard.h"

#include "app/ui/answer_buttons.h"
#include "app/ui/flow_layout.h"
#include "app/ui/line_icon.h"
#include "app/ui/theme.h"
#include "app/ui/title_bar.h"
#include "app/ui/view_parts.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A 24-unit sound wave: bars of growing and falling height.
constexpr char soundWave[] = R"(<path d="M4 10v4M8 7v10M12 4v16M16 7v10M20 10v4"/>)";

// A white card, or a highlighted one for the recommendation; returns its column.
// The key may hold a device identifier, which is no style-sheet name: the style
// picks the card by a property instead.
QVBoxLayout *card(QFrame *frame, const QString &key, bool highlighted)
{
    frame->setObjectName(key);
    // QLabel is a QFrame too, so a plain QFrame rule would also draw a border around each label
    // inside the card. The property is set before the sheet, so the selector matches as soon as
    // the sheet is applied.
    frame->setProperty("micCard", true);
    theme::setSheet(*frame,
        QStringLiteral(
            "QFrame[micCard=\"true\"] { background: %1; border: 1px solid %2; border-radius: 16px; }")
            .arg(highlighted ? theme::primaryContainer.name() : QStringLiteral("white"),
                highlighted ? theme::seed.name() : QStringLiteral("#C5D3CD")));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(8);
    return column;
}

QProgressBar *levelBar()
{
    auto *bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("mic-level"));
    bar->setAccessibleName(QStringLiteral("实时麦克风音量"));
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    bar->setFixedHeight(10);
    theme::setSheet(*bar,
        QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 5px; }"
                       "QProgressBar::chunk { background: %2; border-radius: 5px; }")
            .arg(theme::surfaceDim.name(), theme::seed.name()));
    return bar;
}

// Disposes the engine and keeps it until its run has wound down, so that a capture in
// progress is stopped and its adapter released rather than dropped.
QCoro::Task<> retire(std::unique_ptr<MicrophoneDiagnostics> engine)
{
    // The engine is a by-value parameter, so it lives in the coroutine's frame and is destroyed
    // only after `close` has completed, even when the caller has dropped the task.
    engine->dispose();
    auto closing = engine->close();
    co_await closing;
}

QString chooseFailedText()
{
    return QStringLiteral("设备选择未能保存，请检查设备连接后重试。");
}

// What `redrawCards` compares for one card: a change of id, label or summary gives a new key. A
// change that touches none of the three leaves the old card standing.
QString cardKey(const MicResult &result)
{
    return result.device.id + QChar(u'\n') + result.device.label + QChar(u'\n') + result.summary();
}

} // namespace

// The widgets start without a parent; the layouts they are added to below hand them to this
// widget's tree, which deletes them with it.
MicrophoneWizard::MicrophoneWizard(
    std::unique_ptr<MicrophoneDiagnostics> engine, ChooseAction choose, QWidget *parent)
    : QWidget(parent)
    , m_engine(std::move(engine))
    , m_choose(std::move(choose))
    , m_scan(filledButton(QString(), lineIcon(soundWave, Qt::white)))
    , m_skip(outlinedButton(QStringLiteral("跳过此设备")))
    , m_stop(outlinedButton(QStringLiteral("停止")))
    , m_current(makeLabel(QString(), 11, false, QColor(theme::darkGreen)))
    , m_level(levelBar())
    , m_status(makeLabel(QString(), 11))
    , m_errorLine(makeLabel(QString(), 11, false, QColor(theme::error)))
    , m_recommendationCard(new QFrame)
    , m_recommended(makeLabel(QString(), 14, true, QColor(theme::onPrimaryContainer)))
    , m_recommendationNote(makeLabel(QString(), 10, false, QColor(theme::onPrimaryContainer)))
    , m_useRecommended(filledButton(QStringLiteral("使用推荐麦克风")))
    , m_cards(new QVBoxLayout)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(
        new TitleBar(QStringLiteral("mic"), QStringLiteral("麦克风检测与设置"), TitleBar::Back::none));
    auto *scroll = new CenteredScroll(720);
    outer->addWidget(scroll, 1);
    QVBoxLayout *column = scroll->column();

    column->addWidget(
        makeLabel(QStringLiteral("让软件帮你找出有声音的麦克风"), 20, true, QColor(theme::darkGreen)));
    column->addWidget(
        makeLabel(QStringLiteral("请连续说几句话，例如“你好，我正在测试麦克风”。每个设备检测约 4 秒。\n"
                                 "检测和回放仅在本机完成，不上传、不收费、不保存录音。"),
            11, false, QColor(theme::mutedText)));

    m_scan->setObjectName(QStringLiteral("mic-scan"));
    m_skip->setObjectName(QStringLiteral("mic-skip"));
    m_stop->setObjectName(QStringLiteral("mic-stop"));
    auto *buttons = new QWidget;
    auto *flow = new FlowLayout(buttons, 10);
    for (QPushButton *button : { m_scan, m_skip, m_stop })
        flow->addWidget(button);
    column->addWidget(buttons);
    // Dropping a QCoro task does not cancel it: the scan goes on, and its progress arrives through
    // `changed`.
    connect(m_scan, &QPushButton::clicked, this, [this] { auto scanning = m_engine->scan(); });
    connect(m_skip, &QPushButton::clicked, this, [this] { m_engine->skip(); });
    connect(m_stop, &QPushButton::clicked, this, [this] { auto stopping = m_engine->stop(); });

    m_current->setObjectName(QStringLiteral("mic-current"));
    m_status->setObjectName(QStringLiteral("mic-status"));
    m_errorLine->setObjectName(QStringLiteral("mic-error"));
    for (QWidget *line : QList<QWidget *> { m_current, m_level, m_status, m_errorLine })
        column->addWidget(line);

    QVBoxLayout *recommendation = card(m_recommendationCard, QStringLiteral("mic-recommendation-card"), true);
    m_recommended->setObjectName(QStringLiteral("mic-recommendation"));
    m_useRecommended->setObjectName(QStringLiteral("mic-use-recommended"));
    recommendation->addWidget(m_recommended);
    recommendation->addWidget(m_recommendationNote);
    recommendation->addWidget(m_useRecommended, 0, Qt::AlignLeft);
    column->addWidget(m_recommendationCard);
    connect(m_useRecommended, &QPushButton::clicked, this, [this] {
        // The recommendation is asked for at the click, and with none the click does nothing.
        // `this->` is needed because plain `choose` names the constructor's parameter here,
        // already moved from.
        if (const std::optional<MicResult> recommended = m_engine->recommendation())
            auto choosing = this->choose(recommended->device);
    });

    m_cards->setSpacing(12);
    column->addLayout(m_cards);
    column->addWidget(
        makeLabel(QStringLiteral("音量检测不能证明声音来自本人，也不能区分所有背景噪声。请听回放确认。"
                                 "全部失败时请检查插头、物理静音开关，以及 Windows 设置中的麦克风权限。"),
            10, false, QColor(theme::mutedText)));
    column->addStretch(1);

    connect(m_engine.get(), &MicrophoneDiagnostics::changed, this, &MicrophoneWizard::redraw);
    // Gives the scan button its first text and hides what has nothing to show yet. It runs after
    // the layouts are filled, since showing a widget without a parent would open it as a window.
    redraw();
}

MicrophoneWizard::~MicrophoneWizard()
{
    // Must come before the move: a `changed` signal during the winding down would otherwise reach
    // `redraw` with `m_engine` already null.
    disconnect(m_engine.get(), nullptr, this, nullptr);
    auto retiring = retire(std::move(m_engine));
}

QCoro::Task<> MicrophoneWizard::choose(AudioInputDevice device)
{
    // Not while the engine runs or another choice is saving.
    if (m_engine->busy() || m_saving)
        co_return;
    // The wizard can be destroyed while the action is awaited, so no member may be touched after
    // that point until this pointer has been checked.
    const QPointer<MicrophoneWizard> self(this);
    m_saving = true;
    m_error.reset();
    redraw();
    // The action may outlive the screen (it can end the window), so it is kept by the task.
    const ChooseAction action = m_choose;
    bool failed = false;
    try {
        auto choosing = action(std::move(device));
        co_await choosing;
    } catch (...) {
        // Sets only a local, because the wizard and its `m_error` may be gone by now.
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        m_error = chooseFailedText();
    // Released after success and failure alike, so the learner can choose again.
    m_saving = false;
    redraw();
}

void MicrophoneWizard::redraw()
{
    const MicrophoneDiagnostics &engine = *m_engine;
    const bool idle = !engine.busy() && !m_saving;
    m_scan->setText(engine.results().isEmpty() ? QStringLiteral("开始检测") : QStringLiteral("重新检测"));
    m_scan->setAccessibleName(m_scan->text());
    m_scan->setEnabled(idle);
    // Playback has no device to skip, so only the stop button stays then.
    m_skip->setVisible(engine.busy() && !engine.playing());
    m_stop->setVisible(engine.busy());

    m_current->setVisible(engine.currentDevice().has_value());
    // Both values go in through one `arg` call, so a device label that itself contains "%2" is
    // left as it is.
    if (engine.currentDevice())
        m_current->setText(QStringLiteral("%1 · %2 秒")
                               .arg(engine.currentDevice()->label, QString::number(engine.remaining())));
    // A level of 0.425 becomes 425 on the bar's 0 to 1000 range, and 1.3 is held at 1000.
    // QProgressBar ignores values outside its range, so without the bound the bar would keep its
    // old position.
    m_level->setValue(qRound(qBound(0.0, engine.level(), 1.0) * 1000));
    m_status->setText(engine.status());
    m_errorLine->setVisible(m_error.has_value());
    m_errorLine->setText(m_error.value_or(QString()));

    // Withheld while the engine is busy, so a recommendation is not offered in the middle of a
    // scan or playback.
    const std::optional<MicResult> recommended = engine.busy() ? std::nullopt : engine.recommendation();
    m_recommendationCard->setVisible(recommended.has_value());
    if (recommended) {
        m_recommended->setText(QStringLiteral("推荐使用：") + recommended->device.label);
        m_recommendationNote->setText(recommended->isVirtual()
                ? QStringLiteral("这是虚拟音频设备，请回放确认声音来源。")
                : QStringLiteral("检测到稳定音频，优先推荐实体设备；请回放确认是否为你的声音。"));
    }
    // Checking `m_saving` is enough, as the whole card is hidden while the engine is busy.
    m_useRecommended->setEnabled(!m_saving);
    // Comes before the loop because it may replace the buttons, and new ones need their enabled
    // state as well.
    redrawCards();
    for (QPushButton *button : std::as_const(m_cardButtons))
        button->setEnabled(idle);
}

void MicrophoneWizard::redrawCards()
{
    QList<QString> keys;
    for (const MicResult &result : m_engine->results())
        keys.append(cardKey(result));
    // Also returns when there are no results and no cards. Otherwise a difference in order, number
    // or content rebuilds the whole list.
    if (keys == m_cardKeys)
        return;
    m_cardKeys = keys;
    // Emptied before the cards are deleted, as the buttons it points to go with them.
    m_cardButtons.clear();
    // `takeAt` only detaches the item from the layout, so the card and the item are each deleted
    // here.
    while (QLayoutItem *item = m_cards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const MicResult &result : m_engine->results())
        m_cards->addWidget(resultCard(result));
}

QWidget *MicrophoneWizard::resultCard(const MicResult &result)
{
    auto *frame = new QFrame;
    QVBoxLayout *column = card(frame, QStringLiteral("mic-result-") + result.device.id, false);
    column->addWidget(
        makeLabel(result.device.label + (result.isVirtual() ? QStringLiteral("（虚拟设备）") : QString()), 13,
            true, QColor(theme::darkGreen)));
    QLabel *summary = makeLabel(result.summary(), 11, false,
        QColor(result.signal == MicSignal::sound ? theme::seed : theme::mutedText));
    column->addWidget(summary);

    QPushButton *preview = outlinedButton(QStringLiteral("录制 3 秒并回放"));
    preview->setObjectName(QStringLiteral("mic-preview-") + result.device.id);
    QPushButton *use = filledButton(QStringLiteral("使用此设备"));
    use->setObjectName(QStringLiteral("mic-use-") + result.device.id);
    // The click handlers capture a copy, because `result` refers to an entry of the engine's list,
    // which may have changed by the time of a click.
    const AudioInputDevice device = result.device;
    connect(preview, &QPushButton::clicked, this,
        [this, device] { auto previewing = m_engine->preview(device); });
    connect(use, &QPushButton::clicked, this, [this, device] { auto choosing = choose(device); });
    auto *actions = new QWidget;
    auto *flow = new FlowLayout(actions, 10);
    flow->addWidget(preview);
    flow->addWidget(use);
    column->addWidget(actions);
    // Registered so that `redraw` can enable or disable them along with the rest.
    m_cardButtons << preview << use;
    return frame;
}
