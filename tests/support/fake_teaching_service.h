#pragma once

#include "app/teaching/teaching_service.h"

#include <QObject>

#include <deque>
#include <exception>
#include <memory>
#include <vector>

// One request that a fake teaching service received. The test ends it, and can
// call its callbacks as the service would.
struct FakeRequest final {
    bool quick = false;
    QString question;
    QString mode;
    std::vector<StudyTurn> history;
    TextCallback onProgress;
    TextCallback onDelta; // quick requests only
    bool ended = false;
    AnswerPointer answer;
    std::exception_ptr failure;
};

// The script of a fake teaching service: what it received and how each request
// ends. Shared by the test and the service, so requests outlive the page that
// owns the service.
class FakeTeaching final : public QObject {
    Q_OBJECT
public:
    std::vector<std::shared_ptr<FakeRequest>> requests;
    // Answers given at once to the next requests, in order.
    std::deque<AnswerPointer> planned;
    int cancels = 0;

    void succeed(std::size_t index, AnswerPointer answer);
    void fail(std::size_t index, std::exception_ptr failure);
    [[nodiscard]] std::shared_ptr<FakeRequest> last() const { return requests.back(); }

Q_SIGNALS:
    void ended();
};

// A TeachingService whose requests end when the script says so. Like the cloud
// service, cancel fails the newest running quick request with the connection message.
class FakeTeachingService final : public TeachingService {
public:
    explicit FakeTeachingService(std::shared_ptr<FakeTeaching> script);

    QCoro::Task<Lesson> teach(
        QString question, QString mode, std::vector<StudyTurn> history, TextCallback onProgress) override;
    QCoro::Task<QuickAnswer> quick(QString question, QString mode, std::vector<StudyTurn> history,
        TextCallback onProgress, TextCallback onDelta) override;
    void cancel() override;

private:
    std::shared_ptr<FakeRequest> open(bool quick, QString question, QString mode,
        std::vector<StudyTurn> history, TextCallback onProgress, TextCallback onDelta);

    std::shared_ptr<FakeTeaching> m_script;
};

// Answers for scripts.
namespace fakeAnswers {
[[nodiscard]] AnswerPointer quick(const QString &text, const QString &title = QStringLiteral("揉法要点"));
// A lesson with one section and a review question.
[[nodiscard]] AnswerPointer lesson(const QString &title);
} // namespace fakeAnswers
