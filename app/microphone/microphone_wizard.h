#pragma once

#include "app/microphone/microphone_diagnostics.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The microphone check window's only screen: the learner scans every input, watches
// the live level and each device's verdict, plays a sample back and chooses a device.
// It redraws from the engine on every change and does not know what choosing does.
class MicrophoneWizard final : public QWidget {
    Q_OBJECT
public:
    // Completes when the choice has been handled; may fail.
    using ChooseAction = std::function<QCoro::Task<>(AudioInputDevice)>;

    MicrophoneWizard(
        std::unique_ptr<MicrophoneDiagnostics> engine, ChooseAction choose, QWidget *parent = nullptr);
    // Stops any scan or preview and lets the engine go.
    ~MicrophoneWizard() override;

    // Hands the device to the choose action; nothing while the engine runs or a choice is saving.
    QCoro::Task<> choose(AudioInputDevice device);

private:
    void redraw();
    void redrawCards();
    [[nodiscard]] QWidget *resultCard(const MicResult &result);

    std::unique_ptr<MicrophoneDiagnostics> m_engine;
    ChooseAction m_choose;
    bool m_saving = false;
    std::optional<QString> m_error;

    QPushButton *m_scan;
    QPushButton *m_skip;
    QPushButton *m_stop;
    QLabel *m_current;
    QProgressBar *m_level;
    QLabel *m_status;
    QLabel *m_errorLine;
    QFrame *m_recommendationCard;
    QLabel *m_recommended;
    QLabel *m_recommendationNote;
    QPushButton *m_useRecommended;
    QVBoxLayout *m_cards;
    // What the result cards show, so that they are rebuilt only when the results change.
    QList<QString> m_cardKeys;
    // The buttons of the result cards: enabled while nothing runs and nothing saves.
    QList<QPushButton *> m_cardButtons;
};
