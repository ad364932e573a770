#pragma once

#include "app/core/json.h"
#include "app/data/models.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class CloudClient;
class QNetworkAccessManager;

using TextCallback = std::function<void(const QString &)>;
// Makes a fresh HTTP client: each quick answer gets its own, so cancel can cut it off.
using HttpClientFactory = std::function<std::unique_ptr<QNetworkAccessManager>()>;

// The two answer modes and the cancel of a running quick answer. Arguments are
// taken by value: a coroutine keeps its own copies across its waits.
class TeachingService {
public:
    virtual ~TeachingService() = default;

    // A validated lesson (thought mode).
    virtual QCoro::Task<Lesson> teach(
        QString question, QString mode, std::vector<StudyTurn> history, TextCallback onProgress)
        = 0;
    // A streamed plain answer; onDelta receives the pieces as they arrive.
    virtual QCoro::Task<QuickAnswer> quick(QString question, QString mode, std::vector<StudyTurn> history,
        TextCallback onProgress, TextCallback onDelta)
        = 0;
    // Closes the current quick answer's client; its quick call then fails.
    virtual void cancel() = 0;
};

// Limits of one quick answer.
struct QuickLimits final {
    std::chrono::milliseconds whole = std::chrono::seconds(100);
    std::chrono::milliseconds headers = std::chrono::seconds(20);
    std::chrono::milliseconds silence = std::chrono::seconds(30); // without a new complete line
};

class QuickCall;

// The client of "/api/teach". The cloud client must outlive this object; a
// running quick answer may outlive it (its owner calls cancel first).
class CloudTeachingService final : public TeachingService {
public:
    explicit CloudTeachingService(
        CloudClient &cloud, HttpClientFactory clientFactory = {}, QuickLimits limits = {});
    ~CloudTeachingService() override;

    QCoro::Task<Lesson> teach(
        QString question, QString mode, std::vector<StudyTurn> history, TextCallback onProgress) override;
    QCoro::Task<QuickAnswer> quick(QString question, QString mode, std::vector<StudyTurn> history,
        TextCallback onProgress, TextCallback onDelta) override;
    void cancel() override;

private:
    CloudClient &m_cloud;
    HttpClientFactory m_clientFactory;
    QuickLimits m_limits;
    // Expires by itself when that quick answer ends.
    std::weak_ptr<QuickCall> m_current;
};
