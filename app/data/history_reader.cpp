#include "app/data/history_reader.h"

#include "app/core/failures.h"
#include "app/data/history_check.h"

#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ondemand = simdjson::ondemand;

namespace {

static_assert(FileBytes::padding >= simdjson::SIMDJSON_PADDING);

// The text is no JSON that a history may hold; ends the whole reading.
struct Malformed final { };

// A turn that the one-pass reading does not take as it comes (an odd key order, a
// repeated key, a wrong type): the turn's JSON tree and the records' own readers
// decide, with their failures.
struct Unusual final { };

[[noreturn]] void malformed()
{
    throw Malformed {};
}

template<typename T> T valueOf(simdjson::simdjson_result<T> &&result)
{
    T value;
    if (std::move(result).get(value) != simdjson::SUCCESS)
        malformed();
    return value;
}

void enter(int depth)
{
    if (depth > jsonDepthLimit)
        malformed();
}

// Marks a key as read; a key read twice is left to the tree reader's rule.
void take(unsigned &seen, unsigned key)
{
    if (seen & key)
        throw Unusual {};
    seen |= key;
}

std::string_view withoutTrailingSpace(std::string_view text)
{
    while (!text.empty()
        && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A key as the bytes between its quotes where it holds no escapes: most keys, and
// unescaping them would copy each. The scan ends in the text: the parser has refused
// control characters in strings, and the text is followed by zeros.
std::string_view keyOf(ondemand::field &field)
{
    const char *const start = field.key().raw();
    const char *end = start;
    while (*end != '"' && *end != '\\' && *end != '\0')
        ++end;
    if (*end == '"')
        return { start, std::size_t(end - start) };
    return valueOf(field.unescaped_key());
}

ondemand::json_type typeOf(ondemand::value &value)
{
    return valueOf(value.type());
}

// The content of a string value without escapes: the bytes between the quotes,
// which the parser has already checked (UTF-8, no control characters).
std::optional<std::string_view> plainContentOf(ondemand::value &value)
{
    const std::string_view token = withoutTrailingSpace(value.raw_json_token());
    if (token.size() >= 2 && token.back() == '"') {
        const std::string_view content = token.substr(1, token.size() - 2);
        if (content.find('\\') == std::string_view::npos)
            return content;
    }
    return std::nullopt;
}

// The content of a string value, valid until the parser unescapes the next string.
std::string_view stringOf(ondemand::value &value)
{
    if (const std::optional<std::string_view> content = plainContentOf(value))
        return *content;
    return valueOf(value.get_string());
}

// Plain integers are kept as the tree reader keeps them (unsigned when not
// negative), but only within the signed 64-bit range: a larger one would come
// back wrapped or rounded.
Json numberOf(ondemand::value &value)
{
    const std::string_view token = withoutTrailingSpace(value.raw_json_token());
    if (token.find_first_of(".eE") != std::string_view::npos)
        return Json(valueOf(value.get_double()));
    const std::int64_t integer = valueOf(value.get_int64());
    if (token.starts_with('-'))
        return Json(integer);
    return Json(std::uint64_t(integer));
}

Json treeOf(ondemand::value value, int depth);

// Room for the members of a usual object or list from the start: growing costs
// more than the few unused places.
constexpr std::size_t usualSize = 4;

Json objectTreeOf(ondemand::object object, int depth)
{
    enter(depth);
    Json::object_t tree;
    tree.reserve(usualSize);
    for (auto found : object) {
        ondemand::field field = valueOf(std::move(found));
        const std::string_view key = keyOf(field);
        // As the tree reader: a repeated key keeps its first place and its last value.
        tree[std::string(key)] = treeOf(field.value(), depth + 1);
    }
    return Json(std::move(tree));
}

// Any value as a JSON tree; every byte of it is checked on the way.
Json treeOf(ondemand::value value, int depth)
{
    switch (typeOf(value)) {
    case ondemand::json_type::object:
        return objectTreeOf(valueOf(value.get_object()), depth);
    case ondemand::json_type::array: {
        enter(depth);
        Json::array_t tree;
        tree.reserve(usualSize);
        for (auto element : valueOf(value.get_array()))
            tree.push_back(treeOf(valueOf(std::move(element)), depth + 1));
        return Json(std::move(tree));
    }
    case ondemand::json_type::string:
        return Json(std::string(stringOf(value)));
    case ondemand::json_type::number:
        return numberOf(value);
    case ondemand::json_type::boolean:
        return Json(valueOf(value.get_bool()));
    case ondemand::json_type::null:
        if (!valueOf(value.is_null()))
            malformed();
        return Json(nullptr);
    }
    malformed();
}

QString textOf(ondemand::value value)
{
    if (typeOf(value) != ondemand::json_type::string)
        throw Unusual {};
    const std::string_view text = stringOf(value);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A text left in the file's bytes where it holds no escapes.
Utf8Text utf8Of(ondemand::value value, const std::shared_ptr<const FileBytes> &bytes)
{
    if (typeOf(value) != ondemand::json_type::string)
        throw Unusual {};
    if (const std::optional<std::string_view> content = plainContentOf(value))
        return Utf8Text(bytes, *content);
    return Utf8Text(std::string(valueOf(value.get_string())));
}

std::optional<qint64> pageOf(ondemand::value value)
{
    switch (typeOf(value)) {
    case ondemand::json_type::null:
        if (!valueOf(value.is_null()))
            malformed();
        return std::nullopt;
    case ondemand::json_type::number:
        if (const Json number = numberOf(value); number.is_number_integer())
            return number.get<qint64>();
        break;
    default:
        break;
    }
    throw Unusual {};
}

Evidence evidenceOf(ondemand::value value, const std::shared_ptr<const FileBytes> &bytes, int depth)
{
    if (typeOf(value) != ondemand::json_type::object)
        throw Unusual {};
    enter(depth);
    enum : unsigned { id = 1, text = 2, document = 4, page = 8 };
    Evidence evidence;
    unsigned seen = 0;
    for (auto found : valueOf(value.get_object())) {
        ondemand::field field = valueOf(std::move(found));
        const std::string_view key = keyOf(field);
        if (key == "id") {
            take(seen, id);
            evidence.id = textOf(field.value());
        } else if (key == "text") {
            take(seen, text);
            evidence.text = utf8Of(field.value(), bytes);
        } else if (key == "document") {
            take(seen, document);
            evidence.document = textOf(field.value());
        } else if (key == "fragmentPage") {
            take(seen, page);
            evidence.fragmentPage = pageOf(field.value());
        } else {
            (void)treeOf(field.value(), depth + 1);
        }
    }
    if ((seen & (id | text | document)) != (id | text | document))
        throw Unusual {};
    return evidence;
}

std::vector<Evidence> evidenceListOf(
    ondemand::value value, const std::shared_ptr<const FileBytes> &bytes, int depth)
{
    if (typeOf(value) != ondemand::json_type::array)
        throw Unusual {};
    enter(depth);
    std::vector<Evidence> evidence;
    evidence.reserve(2 * usualSize);
    for (auto element : valueOf(value.get_array()))
        evidence.push_back(evidenceOf(valueOf(std::move(element)), bytes, depth + 1));
    return evidence;
}

// Checks a value that the lesson's rules do not read as the tree reader would take
// it, without building it: the tree made from the lesson's text where it is used must
// be the one that loads. The check beside the reading takes all else.
void checkSkipped(ondemand::value value, int depth)
{
    switch (typeOf(value)) {
    case ondemand::json_type::object:
        enter(depth);
        for (auto found : valueOf(value.get_object())) {
            ondemand::field field = valueOf(std::move(found));
            checkSkipped(field.value(), depth + 1);
        }
        break;
    case ondemand::json_type::array:
        enter(depth);
        for (auto element : valueOf(value.get_array()))
            checkSkipped(valueOf(std::move(element)), depth + 1);
        break;
    case ondemand::json_type::number:
        (void)numberOf(value);
        break;
    default:
        break;
    }
}

void requireString(ondemand::value value)
{
    if (typeOf(value) != ondemand::json_type::string)
        throw Unusual {};
}

// The cited evidence ids, none missing; whether they came with the lesson is known
// once its evidence is read.
void readRefs(ondemand::value value, std::vector<std::string> &refs, int depth)
{
    if (typeOf(value) != ondemand::json_type::array)
        throw Unusual {};
    enter(depth);
    const std::size_t before = refs.size();
    for (auto element : valueOf(value.get_array())) {
        ondemand::value ref = valueOf(std::move(element));
        requireString(ref);
        refs.emplace_back(stringOf(ref));
    }
    if (refs.size() == before)
        throw Unusual {};
}

bool isKnownKind(ondemand::value value)
{
    requireString(value);
    return isSectionKind(stringOf(value));
}

// A section or the quiz as Lesson::parse takes them: the texts it names, a known
// kind where it asks for one, and cited evidence.
void readCiting(ondemand::value value, std::string_view first, std::string_view second, bool kinded,
    std::vector<std::string> &refs, int depth)
{
    if (typeOf(value) != ondemand::json_type::object)
        throw Unusual {};
    enter(depth);
    enum : unsigned { firstText = 1, secondText = 2, kind = 4, cited = 8 };
    unsigned seen = kinded ? 0U : unsigned(kind);
    for (auto found : valueOf(value.get_object())) {
        ondemand::field field = valueOf(std::move(found));
        const std::string_view key = keyOf(field);
        if (key == first) {
            take(seen, firstText);
            requireString(field.value());
        } else if (key == second) {
            take(seen, secondText);
            requireString(field.value());
        } else if (kinded && key == "kind") {
            take(seen, kind);
            if (!isKnownKind(field.value()))
                throw Unusual {};
        } else if (key == "evidence_ids") {
            take(seen, cited);
            readRefs(field.value(), refs, depth + 1);
        } else {
            checkSkipped(field.value(), depth + 1);
        }
    }
    if (seen != (firstText | secondText | kind | cited))
        throw Unusual {};
}

// A lesson's data that keeps every rule of Lesson::parse but the evidence it cites,
// read without a tree: its title and its text.
struct LessonData final {
    Utf8Text text;
    Utf8Text title;
    std::vector<std::string> refs;
};

LessonData lessonDataOf(ondemand::value value, const std::shared_ptr<const FileBytes> &bytes, int depth)
{
    if (typeOf(value) != ondemand::json_type::object)
        throw Unusual {};
    enter(depth);
    enum : unsigned { title = 1, sections = 2, quiz = 4 };
    LessonData data;
    unsigned seen = 0;
    ondemand::object object = valueOf(value.get_object());
    for (auto found : object) {
        ondemand::field field = valueOf(std::move(found));
        const std::string_view key = keyOf(field);
        if (key == "title") {
            take(seen, title);
            data.title = utf8Of(field.value(), bytes);
            if (data.title.toString().trimmed().isEmpty())
                throw Unusual {};
        } else if (key == "sections") {
            take(seen, sections);
            ondemand::value list = field.value();
            if (typeOf(list) != ondemand::json_type::array)
                throw Unusual {};
            enter(depth + 1);
            bool any = false;
            for (auto element : valueOf(list.get_array())) {
                readCiting(valueOf(std::move(element)), "heading", "body", true, data.refs, depth + 2);
                any = true;
            }
            if (!any)
                throw Unusual {};
        } else if (key == "quiz") {
            take(seen, quiz);
            ondemand::value found = field.value();
            if (typeOf(found) != ondemand::json_type::null)
                readCiting(found, "question", "answer", false, data.refs, depth + 1);
            else if (!valueOf(found.is_null()))
                malformed();
        } else {
            checkSkipped(field.value(), depth + 1);
        }
    }
    if ((seen & (title | sections)) != (title | sections))
        throw Unusual {};
    (void)valueOf(object.reset());
    data.text = Utf8Text(bytes, withoutTrailingSpace(valueOf(object.raw_json())));
    return data;
}

bool cites(const std::vector<Evidence> &evidence, std::string_view ref)
{
    const QUtf8StringView id(ref.data(), qsizetype(ref.size()));
    return std::any_of(evidence.begin(), evidence.end(),
        [&](const Evidence &item) { return QAnyStringView::equal(item.id, id); });
}

AnswerPointer lessonOf(ondemand::value value, const std::shared_ptr<const FileBytes> &bytes, int depth)
{
    if (typeOf(value) != ondemand::json_type::object)
        throw Unusual {};
    enter(depth);
    std::optional<LessonData> data;
    std::optional<std::vector<Evidence>> evidence;
    for (auto found : valueOf(value.get_object())) {
        ondemand::field field = valueOf(std::move(found));
        const std::string_view key = keyOf(field);
        if (key == "data") {
            if (data)
                throw Unusual {};
            data = lessonDataOf(field.value(), bytes, depth + 1);
        } else if (key == "evidence") {
            if (evidence)
                throw Unusual {};
            evidence = evidenceListOf(field.value(), bytes, depth + 1);
        } else {
            checkSkipped(field.value(), depth + 1);
        }
    }
    if (!data || !evidence)
        throw Unusual {};
    for (const std::string &ref : data->refs)
        if (!cites(*evidence, ref))
            throw Unusual {};
    return std::make_shared<Lesson>(
        Lesson::ofValidText(std::move(data->text), std::move(data->title), std::move(*evidence)));
}

// The usual turn: question and mode before the answer, the answer's kind known
// when it comes.
StudyTurn turnAsItComes(ondemand::object &object, const std::shared_ptr<const FileBytes> &bytes, int depth)
{
    enum : unsigned { question = 1, mode = 2, kind = 4, answer = 8 };
    StudyTurn turn;
    unsigned seen = 0;
    bool quick = false;
    for (auto found : object) {
        ondemand::field field = valueOf(std::move(found));
        const std::string_view key = keyOf(field);
        if (key == "question") {
            take(seen, question);
            turn.question = textOf(field.value());
        } else if (key == "mode") {
            take(seen, mode);
            turn.mode = textOf(field.value());
        } else if (key == "responseMode") {
            if (seen & answer)
                throw Unusual {};
            take(seen, kind);
            const Json value = treeOf(field.value(), depth + 1);
            quick = value.is_string() && value.get_ref<const std::string &>() == "quick";
        } else if (key == "lesson") {
            take(seen, answer);
            if ((seen & (question | mode)) != (question | mode))
                throw Unusual {};
            if (quick)
                turn.lesson
                    = std::make_shared<QuickAnswer>(QuickAnswer::fromJson(treeOf(field.value(), depth + 1)));
            else
                turn.lesson = lessonOf(field.value(), bytes, depth + 1);
        } else {
            (void)treeOf(field.value(), depth + 1);
        }
    }
    if (!(seen & answer))
        throw Unusual {};
    return turn;
}

// A turn that the one-pass reading does not take, as a tree read from its own text
// by a parser of its own: the document's parser has room to unescape each string of
// the document once, and the first pass may already have used the room of this turn.
StudyTurn turnOfTree(std::string_view text, const FileBytes &bytes, ondemand::parser &parser, int depth)
{
    const std::size_t room = bytes.size() + FileBytes::padding - std::size_t(text.data() - bytes.data());
    ondemand::document document
        = valueOf(parser.iterate(simdjson::padded_string_view(text.data(), text.size(), room)));
    return StudyTurn::fromJson(objectTreeOf(valueOf(document.get_object()), depth));
}

StudyTurn turnOf(ondemand::value value, const std::shared_ptr<const FileBytes> &bytes,
    ondemand::parser &spare, TurnCheck &check, int depth)
{
    enter(depth);
    ondemand::object object = valueOf(value.get_object());
    std::optional<StudyTurn> turn;
    try {
        turn = turnAsItComes(object, bytes, depth);
    } catch (const Unusual &) {
    } catch (const Failure &) {
    }
    // Skipping over the turn unescapes nothing.
    if (!turn)
        (void)valueOf(object.reset());
    const std::string_view text = withoutTrailingSpace(valueOf(object.raw_json()));
    check.add(text);
    if (!turn)
        turn = turnOfTree(text, *bytes, spare, depth);
    turn->source = std::make_shared<const TurnText>(
        TurnText { bytes, text, turn->lesson, turn->question, turn->mode });
    return std::move(*turn);
}

// Valid JSON that is not a list fails as the tree reader's type check.
[[noreturn]] void refuseAsList(std::string_view text)
{
    (void)requireArray(parseJson(QByteArrayView(text.data(), qsizetype(text.size()))), "学习记录");
    malformed();
}

std::vector<StudyTurn> readJsonTurns(
    const std::shared_ptr<const FileBytes> &bytes, std::string_view text, TurnCheck &check)
{
    ondemand::parser parser;
    ondemand::document document = valueOf(parser.iterate(
        simdjson::padded_string_view(text.data(), text.size(), text.size() + FileBytes::padding)));
    if (valueOf(document.type()) != ondemand::json_type::array)
        refuseAsList(text);

    ondemand::parser spare;
    std::vector<StudyTurn> turns;
    std::optional<Json> notATurn;
    for (auto element : valueOf(document.get_array())) {
        ondemand::value value = valueOf(std::move(element));
        if (typeOf(value) == ondemand::json_type::object)
            turns.push_back(turnOf(value, bytes, spare, check, 2));
        else if (Json item = treeOf(value, 2); !notATurn)
            notATurn = std::move(item);
    }
    if (!document.current_location().error()) // something after the list
        malformed();
    if (notATurn)
        (void)requireObject(*notATurn, "学习记录");
    return turns;
}

// The turns are checked beside the reading, and the check's verdict comes first:
// a malformed text fails as such, whatever the reading made of it. The reading
// itself checks the list around the turns; where it stops short of the end, the
// whole text is checked.
std::vector<StudyTurn> readTurns(const std::shared_ptr<const FileBytes> &bytes)
{
    std::string_view text = bytes->text();
    if (text.starts_with("\xEF\xBB\xBF")) // a byte order mark, which the tree reader skips too
        text.remove_prefix(3);
    TurnCheck check;
    std::vector<StudyTurn> turns;
    std::exception_ptr failure;
    try {
        turns = readJsonTurns(bytes, text, check);
    } catch (...) {
        failure = std::current_exception();
    }
    const bool turnsJson = check.allJson();
    if (failure ? !isHistoryJson(text) : !turnsJson)
        malformed();
    if (failure)
        std::rethrow_exception(failure);
    return turns;
}

} // namespace

std::vector<StudyTurn> readHistoryTurns(const std::shared_ptr<const FileBytes> &bytes)
{
    try {
        return readTurns(bytes);
    } catch (const Malformed &) {
        throw FormatFailure(QStringLiteral("学习记录不是有效的 JSON"));
    }
}
