#pragma once

#include "app/core/json.h"
#include "app/data/utf8_text.h"

#include <QString>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// Teaching mode labels sent with a question.
namespace teachingMode {
inline const QString explain = QStringLiteral("讲解");
inline const QString studyCard = QStringLiteral("学习卡");
inline const QString review = QStringLiteral("复习");
inline const QString feedback = QStringLiteral("反馈");
} // namespace teachingMode

// Answer modes: a streamed plain answer or a validated lesson.
namespace responseMode {
inline const QString quick = QStringLiteral("quick");
inline const QString thought = QStringLiteral("thought");
} // namespace responseMode

// One textbook excerpt that backs a lesson.
class Evidence final {
public:
    QString id;
    Utf8Text text; // converted when shown: few excerpts ever are
    QString document; // a page-range fragment of a textbook file, e.g. "book35_p101-140.pdf"
    std::optional<qint64> fragmentPage; // 1-based page within the fragment

    [[nodiscard]] static Evidence fromJson(const Json &object);
    [[nodiscard]] Json toJson() const;

    // "35" or "36" when the document names a textbook fragment.
    [[nodiscard]] std::optional<QString> bookId() const;
    // The textbook's title, or the document name itself.
    [[nodiscard]] QString bookTitle() const;
    // The page of the original book, when the fragment page lies inside the fragment.
    [[nodiscard]] std::optional<qint64> originalPage() const;
};

// An answer: a validated lesson or a quick answer. There is no third kind.
class LearningAnswer {
public:
    virtual ~LearningAnswer() = default;
    [[nodiscard]] virtual Json toJson() const = 0;
};

// Whether `kind` names a kind of lesson section.
[[nodiscard]] bool isSectionKind(std::string_view kind);

// A structured lesson whose every section and quiz cite evidence that came with it.
// The lesson is kept as its JSON text and read into a tree only where it is used:
// most lessons of a long history are never shown.
class Lesson final : public LearningAnswer {
public:
    // Validates `data` against `evidence`; the first broken rule is a format failure.
    [[nodiscard]] static Lesson parse(const Json &data, std::vector<Evidence> evidence);
    // Reads {"data": …, "evidence": […]} and validates it.
    [[nodiscard]] static Lesson fromJson(const Json &object);
    // A lesson the history reader has validated as it read the file: `data` is the
    // JSON text of its data object, `title` that object's title.
    [[nodiscard]] static Lesson ofValidText(Utf8Text data, Utf8Text title, std::vector<Evidence> evidence);
    [[nodiscard]] Json toJson() const override;

    // The lesson as the service returned it, unknown keys included.
    [[nodiscard]] Json data() const;
    [[nodiscard]] const std::vector<Evidence> &evidence() const { return m_evidence; }
    [[nodiscard]] QString title() const { return m_title.toString(); }
    [[nodiscard]] Json sections() const;
    // The quiz object, or none.
    [[nodiscard]] std::optional<Json> quiz() const;

private:
    Lesson(Utf8Text data, Utf8Text title, std::vector<Evidence> evidence);

    Utf8Text m_data;
    Utf8Text m_title;
    std::vector<Evidence> m_evidence;
};

// A plain streamed answer.
class QuickAnswer final : public LearningAnswer {
public:
    QString title;
    QString text; // Markdown, never blank
    std::optional<Json> cost; // the service's cost figures, kept and saved, not shown

    // Any violation is the format failure "快问内容未完整返回".
    [[nodiscard]] static QuickAnswer fromJson(const Json &object);
    [[nodiscard]] Json toJson() const override;
};

using AnswerPointer = std::shared_ptr<const LearningAnswer>;

class StudyTurn;

// The JSON text of a turn as it was read or last saved, with the values it holds:
// a save copies the text while the turn still has them, so unknown keys and the
// original key order outlive the save.
class TurnText final {
public:
    std::shared_ptr<const void> owner; // keeps `text` alive: the whole file read, or the text alone
    std::string_view text;
    AnswerPointer lesson;
    QString question;
    QString mode;

    [[nodiscard]] bool holds(const StudyTurn &turn) const;
};

// One question and its answer.
class StudyTurn final {
public:
    QString question;
    QString mode; // a teachingMode label
    AnswerPointer lesson;
    // Set by the history reader; stale once question, mode or answer change.
    std::shared_ptr<const TurnText> source {};
    // When it was asked, in milliseconds since 1970 (UTC); none for turns kept
    // before the time was recorded. Not part of the JSON form: the store keeps the
    // times beside the history.
    std::optional<qint64> askedAt {};

    [[nodiscard]] static StudyTurn fromJson(const Json &object);
    [[nodiscard]] Json toJson() const;

    [[nodiscard]] const Lesson *asLesson() const { return dynamic_cast<const Lesson *>(lesson.get()); }
    [[nodiscard]] const QuickAnswer *asQuick() const
    {
        return dynamic_cast<const QuickAnswer *>(lesson.get());
    }
};

// The learner's voice settings, one per account.
struct VoicePreferences final {
    bool voiceInput = false;
    bool autoRead = true;
    bool autoSend = false;
    std::optional<QString> inputDeviceId;
    std::optional<QString> inputDeviceLabel;
    // The speaker for reading aloud; none is the system default.
    std::optional<QString> outputDeviceId;
    std::optional<QString> outputDeviceLabel;

    [[nodiscard]] Json toJson() const;
    bool operator==(const VoicePreferences &) const = default;
};

// The teaching configuration.
struct AppConfig final {
    QString workspace;
    QString indexId;
    QString agentId;
    QString model;
    QString key; // never written to JSON
    QString book35;
    QString book36;

    // Missing or null keys take their defaults; a present non-text is a type failure.
    [[nodiscard]] static AppConfig fromJson(const Json &object, const QString &key);
    // The configuration the study page uses: the service holds the real credentials.
    [[nodiscard]] static AppConfig builtIn();
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] bool ready() const { return !key.isEmpty() && !agentId.isEmpty(); }
};
