#pragma once

// What every screen of the screenshot tool needs: saving pictures and waits
// that always end, with a message that says what did not happen.

#include "app/core/failures.h"

#include <QDir>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

class QPixmap;
class QWidget;

// A screen could not be prepared; the message says which step failed.
class ShotFailure final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Shooter final {
public:
    // `suffix` ends every name, such as "-dark" for the pictures in the dark look.
    explicit Shooter(QDir folder, QString suffix = {});

    // Shows the widget, lets it lay out and paint, and saves it as "<name><suffix>.png".
    void shoot(QWidget &widget, const char *name);
    // The same for a frameless window, taken off the screen where it shows: as the system
    // cuts and draws it.
    void shootFromScreen(QWidget &window, const char *name);
    [[nodiscard]] bool ok() const { return m_ok; }
    void fail(const QString &message);

private:
    void save(const QPixmap &picture, const char *name);

    QDir m_folder;
    QString m_suffix;
    bool m_ok = true;
};

// Runs the event loop until `condition` holds; a ShotFailure naming `what` once `limit` has passed.
void waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit, const char *what);

namespace shotDetail {

template<typename T> struct Outcome final {
    bool done = false;
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
};

// Catches the task's failure: a failing task would otherwise never report that it ended.
template<typename T> QCoro::Task<> settle(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome->value = true;
        } else {
            outcome->value = co_await task;
        }
    } catch (...) {
        outcome->failure = std::current_exception();
    }
    outcome->done = true;
}

} // namespace shotDetail

// Runs `task` to its end within `limit`: its result, or a ShotFailure naming `what` and its failure.
template<typename T> T finish(QCoro::Task<T> task, std::chrono::milliseconds limit, const char *what)
{
    auto outcome = std::make_shared<shotDetail::Outcome<T>>();
    // Left running if it overstays; it writes only into the shared outcome.
    QCoro::Task<> settling = shotDetail::settle(std::move(task), outcome);
    waitUntil([&outcome] { return outcome->done; }, limit, what);
    if (outcome->failure)
        throw ShotFailure(std::string(what) + ": " + failureText(outcome->failure).toStdString());
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}
