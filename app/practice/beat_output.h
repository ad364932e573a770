#pragma once

#include "app/core/app_export.h"

#include <QObject>
#include <QString>

// Where the metronome is heard: the beat played on a sound output, and each beat
// reported once the output has played it, for the visual pulse.
class APP_EXPORT BeatOutput : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] virtual bool playing() const = 0;
    // Starts over at `perMinute`, the first beat at once.
    virtual void start(int perMinute) = 0;
    virtual void stop() = 0;
    // The next beat comes at the new tempo; ignored while stopped.
    virtual void setPerMinute(int perMinute) = 0;

Q_SIGNALS:
    // Beat `index` (from 0) has been played.
    void beat(qint64 index);
    // The output could not be opened or failed while playing; it has stopped.
    void failed(const QString &message);
};
