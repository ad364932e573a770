#pragma once

#include "app/net/http_exchange.h"
#include "app/teaching/teaching_service.h"

#include <memory>

class QNetworkAccessManager;

// One quick answer on its own HTTP client: the exchange with its three time
// limits, and the close that cancel shares with them. Closing it ends the
// reading with a connection failure.
class QuickCall final {
public:
    // Sends the request at once.
    QuickCall(std::unique_ptr<QNetworkAccessManager> client, const HttpRequest &request, QuickLimits limits);
    QuickCall(const QuickCall &) = delete;
    QuickCall &operator=(const QuickCall &) = delete;
    ~QuickCall();

    void close() { m_exchange.close(); }
    // Reads the answer: the status, the content type and the event stream.
    QCoro::Task<QuickAnswer> answer(TextCallback onProgress, TextCallback onDelta);

private:
    QCoro::Task<QuickAnswer> _readEvents(TextCallback onProgress, TextCallback onDelta);

    std::unique_ptr<QNetworkAccessManager> m_client;
    HttpExchange m_exchange;
};
