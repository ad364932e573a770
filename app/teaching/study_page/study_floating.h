#pragma once

#include <QObject>

// Floating mode as the study page sees it. While it is active the page shows the
// floating assistant instead of its own content, and the floating conversation
// does the work.
class StudyFloating : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] virtual bool active() const = 0;
    // No floating conversation is busy and its voice controller is idle.
    [[nodiscard]] virtual bool settled() const = 0;

Q_SIGNALS:
    // Active or settled may have changed.
    void changed();
};

// A page that never floats.
class NoFloating final : public StudyFloating {
    Q_OBJECT
public:
    using StudyFloating::StudyFloating;

    [[nodiscard]] bool active() const override { return false; }
    [[nodiscard]] bool settled() const override { return true; }
};
