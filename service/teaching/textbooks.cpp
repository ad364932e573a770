/*
 * Builds each textbook as a PDF on first request and keeps the result in memory. pdf() finds the
 * book and, inside its call_once, has citationsOf sort the corpus excerpts by page, layoutPage
 * draw one page after another, and pdf::write turn them into a string. PageLayout holds a cursor
 * that starts at the top edge and falls as text is added, so a smaller y is lower on the page.
 */
#include "service/teaching/textbooks.h"

#include "service/core/text.h"
#include "service/teaching/corpus.h"
#include "service/teaching/pdf_writer.h"

#include <algorithm>
#include <map>
#include <regex>
#include <vector>

namespace {

// Lengths in points. Body lines start no lower than bodyBottom, which keeps them clear of the
// footer at 48.
constexpr double margin = 56;
constexpr double bodySize = 12;
constexpr double leading = 20;
constexpr double bodyBottom = 90;

// Printed on pages the corpus does not cite, so no page is empty. Our own words, not the books'.
constexpr std::array<std::string_view, 6> studyNotes = {
    "本页为揉按学堂本地教学服务编写的教材样张，页码与讲解中标注的出处页码一致。",
    "学习一种手法，先弄清它的定义和动作要领，再在老师指导下反复练习，体会力度、频率与节奏。",
    "练习时注意自身体位：沉肩、垂肘、身体放松，让力量由身体带到手上，而不是只靠手指用力。",
    "复习时可以对照讲解中的出处，翻到对应页码核对原文，再用自己的话说出要点。",
    "推拿练习应循序渐进，先求动作正确，再求持久有力，不要急于加大力量。",
    "实际操作请在专业老师指导下进行，本样张只用于学习查阅，不替代诊疗。",
};

// Marks that must not begin a line; they stay at the end of the line before.
bool closesLine(char32_t c)
{
    static const std::u32string marks = U"，。、；：！？）」』》”’,.;:!?)";
    return marks.find(c) != std::u32string::npos;
}

// Breaks a paragraph into lines no wider than `widthEm`.
std::vector<std::string> wrap(std::string_view paragraph, double widthEm)
{
    std::vector<std::string> lines;
    std::u32string line;
    for (const char32_t c : text::decode(paragraph)) {
        std::u32string longer = line + c;
        // A closing mark may run past the width rather than begin a line. The test for an empty
        // line lets a single character wider than the limit stand alone instead of pushing out an
        // empty line.
        if (!line.empty() && pdf::widthEm(longer) > widthEm && !closesLine(c)) {
            lines.push_back(text::encode(line));
            longer = std::u32string(1, c);
        }
        line = std::move(longer);
    }
    if (!line.empty())
        lines.push_back(text::encode(line));
    return lines;
}

// What the corpus says about one book: the excerpts by page, and for each page range the
// topics it covers.
struct BookCitations {
    // A multimap, because several excerpts can fall on one page. The pointers refer to the corpus,
    // which must outlive this struct.
    std::multimap<int, const Excerpt *> excerpts;
    std::vector<std::pair<std::pair<int, int>, std::string>> sections; // [first, last] → topics
};

BookCitations citationsOf(const Corpus &corpus, std::string_view bookId)
{
    // The document name carries book and page range: "book35_p10-20" gives book 35, pages 10 to
    // 20.
    static const std::regex range("book(35|36)_p(\\d+)-(\\d+)");
    BookCitations citations;
    std::map<std::pair<int, int>, std::vector<std::string>> topics;
    for (const Excerpt &excerpt : corpus.excerpts()) {
        std::smatch found;
        if (!std::regex_search(excerpt.document, found, range) || found[1].str() != bookId)
            continue;
        const std::pair<int, int> pages { std::stoi(found[2].str()), std::stoi(found[3].str()) };
        // fragmentPage counts from 1 within the range: page 3 of the range 10-20 is page 12 of the
        // book. A result outside the range is skipped below and adds no topic either.
        const std::int64_t page = pages.first + excerpt.fragmentPage - 1;
        if (excerpt.fragmentPage < 1 || page > pages.second)
            continue;
        citations.excerpts.emplace(static_cast<int>(page), &excerpt);
        // Names stay in the order the corpus gives them, each once per range.
        std::vector<std::string> &names = topics[pages];
        if (std::find(names.begin(), names.end(), excerpt.topic) == names.end())
            names.push_back(excerpt.topic);
    }
    for (const auto &[pages, names] : topics)
        citations.sections.emplace_back(pages, "本节：" + text::join(names, "、"));
    return citations;
}

class PageLayout final {
public:
    void line(std::string utf8, double size, double x = margin)
    {
        m_page.texts.push_back(pdf::Text { x, m_y, size, std::move(utf8) });
    }
    void down(double points) { m_y -= points; }
    // Wrapped body text; false once the page is full.
    bool paragraph(std::string_view utf8)
    {
        // Dividing the usable width by the font size turns it into ems, the unit wrap measures in.
        for (std::string &piece : wrap(utf8, (pdf::pageWidth - 2 * margin) / bodySize)) {
            // Tested before each line, so a long paragraph is drawn as far as it fits and then
            // reports a full page.
            if (m_y < bodyBottom)
                return false;
            line(std::move(piece), bodySize);
            down(leading);
        }
        return true;
    }
    void at(double y) { m_y = y; }
    [[nodiscard]] pdf::Page take() { return std::move(m_page); }

private:
    pdf::Page m_page;
    double m_y = pdf::pageHeight;
};

pdf::Page layoutPage(std::string_view title, int number, int pageCount, const BookCitations &citations)
{
    const std::string pageLabel = "第 " + std::to_string(number) + " 页";
    PageLayout page;
    page.at(pdf::pageHeight - 64);
    page.line(std::string(title), 20);
    page.down(22);
    page.line("揉按学堂 · 本地教学样张", 10);
    page.at(pdf::pageHeight - 190);
    page.line(pageLabel, 56);
    page.down(52);
    std::string section = "本页为翻阅练习用的样张";
    // No break on a match: where ranges overlap, the last one wins, which is the one starting
    // later, as sections are sorted by first page.
    for (const auto &[pages, topics] : citations.sections) {
        if (number >= pages.first && number <= pages.second)
            section = topics;
    }
    page.line(section, 14);
    page.down(36);
    bool room = true;
    const auto [first, last] = citations.excerpts.equal_range(number);
    for (auto cited = first; cited != last && room; ++cited) {
        const Excerpt &excerpt = *cited->second;
        // A heading that does not fit stops its text from being tried.
        room = page.paragraph("【" + excerpt.topic + " · " + excerpt.aspect + "】")
            && page.paragraph(excerpt.text);
        page.down(leading / 2);
    }
    // Two neighbouring notes, rotating with the page number: page 7 takes notes 1 and 2 (counted
    // from 0), page 5 takes 5 and 0.
    for (std::size_t i = 0; i < 2 && room; ++i)
        room = page.paragraph(studyNotes[(static_cast<std::size_t>(number) + i) % studyNotes.size()]);
    // An absolute position, so the footer stays put however far the body ran.
    page.at(48);
    page.line(std::string(title) + " · " + pageLabel + " / 共 " + std::to_string(pageCount) + " 页", 10);
    return page.take();
}

} // namespace

Textbooks::Textbooks(const Corpus &corpus)
    : m_corpus(corpus)
    , m_books { { { "35", "推拿学", 328, {}, {} }, { "36", "推拿手法学", 436, {}, {} } } }
{
}

const std::string *Textbooks::pdf(std::string_view bookId)
{
    for (Book &book : m_books) {
        if (book.id != bookId)
            continue;
        // Threads asking for the same book wait here for the first one. If building throws, the
        // flag stays unset and the next call tries again. Afterwards the string is left unchanged,
        // so the returned pointer holds as long as this object.
        std::call_once(book.made, [this, &book] {
            const BookCitations citations = citationsOf(m_corpus, book.id);
            pdf::Document document { std::string(book.title), {} };
            for (int number = 1; number <= book.pages; ++number)
                document.pages.push_back(layoutPage(book.title, number, book.pages, citations));
            book.pdf = pdf::write(document);
        });
        return &book.pdf;
    }
    return nullptr;
}
