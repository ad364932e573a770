#pragma once

#include "app/teaching/teaching_service.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// Resumes a waiting coroutine from the event loop, never inside the signal that
// woke it, so the coroutine may tear down the reply and timers that signalled.
class StreamWaker final : public QObject {
public:
    void wake();

    struct Awaiter {
        StreamWaker &waker;
        [[nodiscard]] bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { waker.m_waiting = waiting; }
        void await_resume() const noexcept { }
    };
    // Wakes at the next wake() or at one posted before the wait began.
    [[nodiscard]] Awaiter next() { return Awaiter { *this }; }

private:
    std::coroutine_handle<> m_waiting;
    bool m_posted = false;
};

// One quick answer on its own HTTP client: the reply, its three time limits and
// the close that cancel and the limits share. Closing it ends the reading with a
// connection failure.
class QuickCall final {
public:
    QuickCall(std::unique_ptr<QNetworkAccessManager> client, QuickLimits limits);
    QuickCall(const QuickCall &) = delete;
    QuickCall &operator=(const QuickCall &) = delete;
    ~QuickCall();

    void close();
    // Posts the request, then reads the answer: the status, the content type and the event stream.
    QCoro::Task<QuickAnswer> answer(
        QNetworkRequest request, QByteArray body, TextCallback onProgress, TextCallback onDelta);

private:
    QCoro::Task<> _waitForHead();
    QCoro::Task<QByteArray> _readWhole();
    QCoro::Task<QuickAnswer> _readEvents(TextCallback onProgress, TextCallback onDelta);
    void _throwIfClosed() const;

    std::unique_ptr<QNetworkAccessManager> m_client;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<StreamWaker> m_waker;
    QuickLimits m_limits;
    QTimer m_wholeTimer;
    QTimer m_headTimer;
    QTimer m_silenceTimer;
    bool m_closed = false;
};
