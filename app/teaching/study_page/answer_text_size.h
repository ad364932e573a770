#pragma once

#include "app/core/app_export.h"
#include "app/core/json.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <array>
#include <memory>

class LocalStore;
class QWidget;

namespace answerTextSize {

// The sizes answer text steps through, in percent of its own size.
inline constexpr std::array steps { 80, 90, 100, 110, 125, 150, 175, 200 };
inline constexpr int normal = 100;

// The next step up or down from `percent`, held at the ends.
[[nodiscard]] int larger(int percent);
[[nodiscard]] int smaller(int percent);
// A saved size on the steps: the closest one, or the normal size for anything unreadable.
[[nodiscard]] int onSteps(int percent);
// The size kept in the preference file's object, on the steps, and the object that keeps a size.
[[nodiscard]] int percentIn(const Json &preferences);
[[nodiscard]] Json preferencesOf(int percent);

} // namespace answerTextSize

// The answer text size of one account's study page: Ctrl+plus, Ctrl+minus and
// Ctrl+0 on the page and Ctrl+wheel over the answers change it; the account's store
// remembers it for the next sign-in. Only answer text changes, not the page around it.
class APP_EXPORT AnswerTextSize final : public QObject {
    Q_OBJECT
public:
    // Without a store the size lasts as long as the page.
    AnswerTextSize(std::shared_ptr<LocalStore> store, QWidget &page, QWidget &answers);

    [[nodiscard]] int percent() const { return m_percent; }
    // The saved size has been read (or there was none to read).
    [[nodiscard]] bool loaded() const { return m_loaded; }

    void larger();
    void smaller();
    void reset();

Q_SIGNALS:
    void changed(int percent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _show(int percent);
    void _choose(int percent);
    QCoro::Task<> _load();
    QCoro::Task<> _save();

    std::shared_ptr<LocalStore> m_store;
    QWidget &m_page;
    QWidget &m_answers;
    int m_percent = answerTextSize::normal;
    bool m_loaded = false;
    bool m_touched = false; // chosen before the saved size arrived, which then stays unused
};
