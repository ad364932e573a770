#pragma once

#include "app/core/app_export.h"
#include "app/data/models.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class QWidget;

// Floating mode as the study page sees it. While it is active the page shows the
// floating assistant instead of its own content, and the floating conversation
// does the work.
class APP_EXPORT StudyFloating : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // This page can float at all: it has a window to turn into the ball.
    [[nodiscard]] virtual bool available() const = 0;
    [[nodiscard]] virtual bool active() const = 0;
    // No floating conversation is busy and its voice controller is idle.
    [[nodiscard]] virtual bool settled() const = 0;

    // Turns the window into the ball, with a conversation on the page's own list of
    // turns (which outlives floating mode) and its voice settings. Fails with the
    // reason when the window cannot float; the normal window is back then.
    virtual QCoro::Task<> enter(std::vector<StudyTurn> &turns, VoicePreferences preferences) = 0;
    // Gives the normal window back and ends the conversation: the voice settings it
    // ended with. A window that cannot go back is a failure, and floating mode stays.
    virtual QCoro::Task<VoicePreferences> leave() = 0;
    // Asks the floating assistant to go back as its own way back does: its conversation
    // stops first, and a failure shows on it. Nothing while inactive or already on the way.
    virtual void askToLeave() = 0;
    // The floating assistant's screen while active, with `back` as its way back; none otherwise.
    [[nodiscard]] virtual QWidget *createSurface(std::function<QCoro::Task<>()> back) = 0;

Q_SIGNALS:
    // Active or settled may have changed.
    void changed();
};

// A page that never floats.
class APP_EXPORT NoFloating final : public StudyFloating {
    Q_OBJECT
public:
    using StudyFloating::StudyFloating;

    [[nodiscard]] bool available() const override { return false; }
    [[nodiscard]] bool active() const override { return false; }
    [[nodiscard]] bool settled() const override { return true; }
    QCoro::Task<> enter(std::vector<StudyTurn> &, VoicePreferences) override { co_return; }
    QCoro::Task<VoicePreferences> leave() override { co_return VoicePreferences(); }
    void askToLeave() override { }
    [[nodiscard]] QWidget *createSurface(std::function<QCoro::Task<>()>) override { return nullptr; }
};
