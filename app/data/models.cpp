/*
 * Turns JSON trees into the records of a study history and back, and refuses content that breaks
 * their rules. A turn's reader picks a quick answer or a lesson by responseMode. A lesson's
 * evidence is read before its data is checked, because sections and quiz may cite only ids found
 * there. The lesson then keeps its data as JSON text, which its accessors parse again at each
 * call. An evidence's book and original page are worked out from the fragment name in its
 * document.
 */
#include "app/data/models.h"

#include "app/core/build_settings.h"
#include "app/core/failures.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <set>
#include <string>

namespace {

[[noreturn]] void fail(const char *message)
{
    throw FormatFailure(QString::fromUtf8(message));
}

bool isNonBlankText(const Json &object, const char *key)
{
    return isText(object, key)
        && !toQString(valueOrNull(object, key).get_ref<const std::string &>()).trimmed().isEmpty();
}

bool isKnownKind(const Json &section)
{
    const Json &kind = valueOrNull(section, "kind");
    return kind.is_string() && isSectionKind(kind.get_ref<const std::string &>());
}

// Every statement must cite at least one excerpt that came with the lesson.
void checkRefs(const Json &holder, const std::set<std::string> &ids)
{
    // all_of holds for an empty list, so emptiness is tested on its own. One unknown id is enough
    // to fail: with ids a and b, the citation [a, c] is refused.
    const Json &refs = valueOrNull(holder, "evidence_ids");
    const bool cited
        = refs.is_array() && !refs.empty() && std::all_of(refs.begin(), refs.end(), [&](const Json &ref) {
              return ref.is_string() && ids.contains(ref.get_ref<const std::string &>());
          });
    if (!cited)
        fail("教学内容缺少可核对的教材依据");
}

void checkSection(const Json &section, const std::set<std::string> &ids)
{
    if (!section.is_object() || !isText(section, "body") || !isText(section, "heading"))
        fail("教学段落格式错误");
    if (!isKnownKind(section))
        fail("教学段落格式错误");
    checkRefs(section, ids);
}

void checkQuiz(const Json &quiz, const std::set<std::string> &ids)
{
    if (!quiz.is_object() || !isText(quiz, "question") || !isText(quiz, "answer"))
        fail("复习题格式错误");
    checkRefs(quiz, ids);
}

// The first fragment name in the document, e.g. "book35_p101-140".
QRegularExpressionMatch fragmentMatch(const QString &document)
{
    // The captures are book, first page and last page: 35, 101 and 140 for the name above.
    static const QRegularExpression fragment(QStringLiteral("book(35|36)_p(\\d+)-(\\d+)"));
    return fragment.match(document);
}

} // namespace

bool isSectionKind(std::string_view kind)
{
    // The one-pass history reader asks here too, so a new kind is accepted on both paths. The size
    // must match the list: a spare place would be an empty view and let an empty kind through.
    static constexpr std::array<std::string_view, 6> kinds { "fact", "analogy", "mnemonic", "comparison",
        "steps", "feedback" };
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

Evidence Evidence::fromJson(const Json &object)
{
    // Braces evaluate their items left to right, so of several bad fields the first in the order
    // id, text, document, fragmentPage decides the failure.
    QString id = requireText(object, "id");
    Utf8Text text(requireUtf8Text(object, "text"));
    return Evidence { std::move(id), std::move(text), requireText(object, "document"),
        optionalInteger(object, "fragmentPage") };
}

Json Evidence::toJson() const
{
    return Json { { "id", toStd(id) }, { "text", std::string(text.bytes()) }, { "document", toStd(document) },
        { "fragmentPage", fragmentPage ? Json(*fragmentPage) : Json(nullptr) } };
}

std::optional<QString> Evidence::bookId() const
{
    const QRegularExpressionMatch match = fragmentMatch(document);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QString Evidence::bookTitle() const
{
    // An empty optional equals neither string, so a document without a fragment name is shown
    // under its own name.
    const std::optional<QString> book = bookId();
    if (book == QStringLiteral("35"))
        return QStringLiteral("推拿学");
    if (book == QStringLiteral("36"))
        return QStringLiteral("推拿手法学");
    return document;
}

std::optional<qint64> Evidence::originalPage() const
{
    const QRegularExpressionMatch match = fragmentMatch(document);
    if (!match.hasMatch() || !fragmentPage || *fragmentPage < 1)
        return std::nullopt;
    // The pattern sets no limit on digits; a number too large for 64 bits is caught by these
    // flags.
    bool firstOk = false;
    bool lastOk = false;
    const qint64 first = match.captured(2).toLongLong(&firstOk);
    const qint64 last = match.captured(3).toLongLong(&lastOk);
    // Compared as offsets so that huge page numbers cannot overflow.
    if (!firstOk || !lastOk || *fragmentPage - 1 > last - first)
        return std::nullopt;
    return first + *fragmentPage - 1;
}

Lesson::Lesson(Utf8Text data, Utf8Text title, std::vector<Evidence> evidence)
    : m_data(std::move(data))
    , m_title(std::move(title))
    , m_evidence(std::move(evidence))
{
}

Lesson Lesson::parse(const Json &data, std::vector<Evidence> evidence)
{
    const bool complete = data.is_object() && isNonBlankText(data, "title")
        && valueOrNull(data, "sections").is_array() && !valueOrNull(data, "sections").empty();
    if (!complete)
        fail("教学内容格式不完整");
    // The set holds copies of the ids, so the evidence can be moved into the lesson at the end.
    std::set<std::string> ids;
    for (const Evidence &item : evidence)
        ids.insert(toStd(item.id));
    for (const Json &section : valueOrNull(data, "sections"))
        checkSection(section, ids);
    // A null quiz is allowed; any other value must pass the check.
    if (const Json &quiz = valueOrNull(data, "quiz"); !quiz.is_null())
        checkQuiz(quiz, ids);
    return Lesson(
        Utf8Text(data.dump()), Utf8Text(valueOrNull(data, "title").get<std::string>()), std::move(evidence));
}

Lesson Lesson::fromJson(const Json &object)
{
    requireObject(object, "lesson");
    const Json &data = requireObject(valueOrNull(object, "data"), "data");
    std::vector<Evidence> evidence;
    for (const Json &item : requireArray(valueOrNull(object, "evidence"), "evidence"))
        evidence.push_back(Evidence::fromJson(requireObject(item, "evidence")));
    return parse(data, std::move(evidence));
}

// Checks nothing: the caller must already have applied the rules of parse, as the one-pass history
// reader does while reading. The accessors rely on them.
Lesson Lesson::ofValidText(Utf8Text data, Utf8Text title, std::vector<Evidence> evidence)
{
    return Lesson(std::move(data), std::move(title), std::move(evidence));
}

Json Lesson::toJson() const
{
    Json evidence = Json::array();
    for (const Evidence &item : m_evidence)
        evidence.push_back(item.toJson());
    return Json { { "data", data() }, { "evidence", std::move(evidence) } };
}

Json Lesson::data() const
{
    return parseJson(QByteArrayView(m_data.bytes().data(), qsizetype(m_data.bytes().size())));
}

Json Lesson::sections() const
{
    // The tree is this call's own, so the list can be moved out of it without a copy.
    Json data = this->data();
    return std::move(data["sections"]);
}

std::optional<Json> Lesson::quiz() const
{
    Json data = this->data();
    // The lookup adds a null to the temporary tree where the key is absent, so an absent quiz and
    // a null one both give nullopt.
    if (Json &quiz = data["quiz"]; quiz.is_object())
        return std::move(quiz);
    return std::nullopt;
}

QuickAnswer QuickAnswer::fromJson(const Json &object)
{
    // The title may be blank here, the text may not.
    const bool complete = object.is_object() && valueOrNull(object, "type") == "quick"
        && isText(object, "title") && isNonBlankText(object, "text");
    if (!complete)
        fail("快问内容未完整返回");
    QuickAnswer answer;
    answer.title = requireText(object, "title");
    answer.text = requireText(object, "text");
    // A cost that is not an object is dropped without failing the answer.
    if (const Json &cost = valueOrNull(object, "cost"); cost.is_object())
        answer.cost = cost;
    return answer;
}

Json QuickAnswer::toJson() const
{
    Json object { { "type", "quick" }, { "title", toStd(title) }, { "text", toStd(text) } };
    if (cost)
        object["cost"] = *cost;
    return object;
}

StudyTurn StudyTurn::fromJson(const Json &object)
{
    StudyTurn turn;
    turn.question = requireText(object, "question");
    turn.mode = requireText(object, "mode");
    const Json &lesson = requireObject(valueOrNull(object, "lesson"), "lesson");
    // Any other responseMode, or none, is read as a lesson and must pass the lesson's checks.
    if (valueOrNull(object, "responseMode") == toStd(responseMode::quick))
        turn.lesson = std::make_shared<QuickAnswer>(QuickAnswer::fromJson(lesson));
    else
        turn.lesson = std::make_shared<Lesson>(Lesson::fromJson(lesson));
    return turn;
}

Json StudyTurn::toJson() const
{
    // The one-pass history reader wants question, mode and responseMode ahead of the lesson and
    // falls back to a tree otherwise, so keep this order. The answer is dereferenced and must be
    // set.
    return Json { { "question", toStd(question) }, { "mode", toStd(mode) },
        { "responseMode", toStd(asQuick() ? responseMode::quick : responseMode::thought) },
        { "lesson", lesson->toJson() } };
}

bool TurnText::holds(const StudyTurn &turn) const
{
    // Answers are compared by address: an equal answer in another object does not count, and its
    // turn is encoded anew.
    return turn.lesson == lesson && turn.question == question && turn.mode == mode;
}

Json VoicePreferences::toJson() const
{
    return Json { { "voiceInput", voiceInput }, { "autoRead", autoRead }, { "autoSend", autoSend },
        { "inputDeviceId", textOrNull(inputDeviceId) }, { "inputDeviceLabel", textOrNull(inputDeviceLabel) },
        { "outputDeviceId", textOrNull(outputDeviceId) },
        { "outputDeviceLabel", textOrNull(outputDeviceLabel) } };
}

// The key comes as an argument because toJson leaves it out; a stored config cannot supply it.
AppConfig AppConfig::fromJson(const Json &object, const QString &key)
{
    const AppConfig defaults = builtIn();
    const auto read = [&](const char *name, const QString &fallback) {
        return optionalText(object, name).value_or(fallback);
    };
    AppConfig config;
    config.workspace = read("workspace", defaults.workspace);
    // The index and agent ids fall back to empty text, not to the built-in values.
    config.indexId = read("indexId", QString());
    config.agentId = read("agentId", QString());
    config.model = read("model", defaults.model);
    config.key = key;
    config.book35 = read("book35", defaults.book35);
    config.book36 = read("book36", defaults.book36);
    return config;
}

AppConfig AppConfig::builtIn()
{
    return AppConfig { buildSettings::workspaceId(), QString(), QStringLiteral("server-managed"),
        QStringLiteral("qwen3.7-plus"), QStringLiteral("cloud-session"), buildSettings::book35Path(),
        buildSettings::book36Path() };
}

Json AppConfig::toJson() const
{
    return Json { { "workspace", toStd(workspace) }, { "indexId", toStd(indexId) },
        { "agentId", toStd(agentId) }, { "model", toStd(model) }, { "book35", toStd(book35) },
        { "book36", toStd(book36) } };
}
