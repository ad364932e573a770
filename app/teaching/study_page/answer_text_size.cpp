/*
 * Keeps one percentage for the answer widgets and applies it, reports it and stores it. Shortcuts
 * and Ctrl+wheel both end in _choose, which shows the new size through _show and then writes it
 * with _save. The constructor shows the normal size at once and starts _load, whose result arrives
 * later and is used only if nobody has chosen a size meanwhile.
 */
#include "app/teaching/study_page/answer_text_size.h"

#include "app/data/storage.h"
#include "app/ui/answer_text_percent.h"
#include "app/ui/message_bar.h"

#include <QApplication>
#include <QPointer>
#include <QShortcut>
#include <QWheelEvent>
#include <QWidget>

namespace {

const QString sizeFile = QStringLiteral("answer-text.json");
const QString notKept = QStringLiteral("文字大小已调整，但未能记住本次选择。");

} // namespace

AnswerTextSize::AnswerTextSize(std::shared_ptr<LocalStore> store, QWidget &page, QWidget &answers)
    : QObject(&page)
    , m_store(std::move(store))
    , m_page(page)
    , m_answers(answers)
{
    const auto shortcut = [this](QList<QKeySequence> keys, void (AnswerTextSize::*step)()) {
        // One sequence twice would make the shortcut ambiguous, and it would never fire.
        QList<QKeySequence> unique;
        for (const QKeySequence &key : keys) {
            if (!unique.contains(key))
                unique.append(key);
        }
        auto *key = new QShortcut(&m_page);
        key->setKeys(unique);
        // The keys work while the focus is on the page or on a widget inside it.
        key->setContext(Qt::WidgetWithChildrenShortcut);
        connect(key, &QShortcut::activated, this, step);
    };
    // Ctrl+= is Ctrl+plus without Shift on most keyboards.
    const auto bindings = [](QKeySequence::StandardKey standard, QKeySequence plain) {
        return QKeySequence::keyBindings(standard) << plain;
    };
    shortcut(bindings(QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Plus))
            << QKeySequence(Qt::CTRL | Qt::Key_Equal),
        &AnswerTextSize::larger);
    shortcut(
        bindings(QKeySequence::ZoomOut, QKeySequence(Qt::CTRL | Qt::Key_Minus)), &AnswerTextSize::smaller);
    shortcut({ QKeySequence(Qt::CTRL | Qt::Key_0) }, &AnswerTextSize::reset);
    // Seen before any widget: the columns would scroll on it, and answer views made
    // later are under the cursor as soon as they show.
    qApp->installEventFilter(this);
    // Gives the answers a defined size while the saved one is still being read.
    _show(answerTextSize::normal);
    _load();
}

void AnswerTextSize::larger()
{
    _choose(answerTextSize::larger(m_percent));
}

void AnswerTextSize::smaller()
{
    _choose(answerTextSize::smaller(m_percent));
}

void AnswerTextSize::reset()
{
    _choose(answerTextSize::normal);
}

bool AnswerTextSize::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    const auto *wheel = static_cast<QWheelEvent *>(event);
    auto *widget = qobject_cast<QWidget *>(watched);
    // The filter sits on the application and sees the events of every object in it. Wheel events
    // for window objects, which are not widgets, and those outside the answers pass through
    // untouched.
    if (!(wheel->modifiers() & Qt::ControlModifier) || !widget
        || (widget != &m_answers && !m_answers.isAncestorOf(widget)))
        return false;
    const int delta = wheel->angleDelta().y();
    if (delta > 0)
        larger();
    else if (delta < 0)
        smaller();
    // Taken even when the size is already at its last step or delta is 0, so that Ctrl+wheel does
    // not scroll the answers.
    return true;
}

void AnswerTextSize::_show(int percent)
{
    m_percent = percent;
    setAnswerTextPercent(m_answers, percent);
    Q_EMIT changed(percent);
}

void AnswerTextSize::_choose(int percent)
{
    // Set before the comparison: pressing Ctrl+0 at 100 changes nothing, but it is still a choice,
    // and a saved 150 that arrives later must not replace it.
    m_touched = true;
    if (percent == m_percent)
        return;
    _show(percent);
    _save();
}

QCoro::Task<> AnswerTextSize::_load()
{
    const QPointer<AnswerTextSize> guard(this);
    int saved = answerTextSize::normal;
    if (const std::shared_ptr<LocalStore> store = m_store) {
        try {
            auto loading = store->loadPreferences(sizeFile);
            const Json preferences = co_await loading;
            saved = answerTextSize::percentIn(preferences);
        } catch (...) {
            // Unreadable: the normal size, and the next choice writes a good file.
        }
    }
    if (!guard)
        co_return;
    m_loaded = true;
    if (!m_touched && saved != m_percent)
        _show(saved);
}

QCoro::Task<> AnswerTextSize::_save()
{
    // Held until written: a page closed right after a change must still keep it.
    const std::shared_ptr<LocalStore> store = m_store;
    if (!store)
        co_return;
    // This object may be gone once the write ends, so the failure notice relies on locals only.
    const QPointer<QWidget> page(&m_page);
    try {
        auto saving = store->savePreferences(sizeFile, answerTextSize::preferencesOf(m_percent));
        co_await saving;
    } catch (...) {
        if (page)
            showMessageBar(page, notKept, std::chrono::seconds(4));
    }
}
