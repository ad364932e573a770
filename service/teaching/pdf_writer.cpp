#include "service/teaching/pdf_writer.h"

#include "service/core/text.h"

#include <array>
#include <cstdio>

namespace pdf {

namespace {

// Helvetica's advance widths for ' ' to '~', in thousandths of an em.
constexpr std::array<int, 95> helveticaWidths = { 278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584,
    278, 333, 278, 278, 556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015,
    667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667, 611, 722,
    667, 944, 667, 667, 611, 278, 278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222,
    500, 222, 833, 556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584 };

// Stands in for characters that two UCS-2 bytes cannot carry: 〓, which the CJK font has.
constexpr char32_t replacement = 0x3013;

// The fixed objects: 1 catalogue, 2 page tree, 3 and 4 the CJK font, 5 its descriptor,
// 6 Helvetica, 7 document information; each page then takes two, itself and its content.
constexpr int firstPageObject = 8;

// The CJK encoding has no middle dot, so "·" goes to Helvetica with ASCII (WinAnsi has it at 0xB7).
constexpr char32_t middleDot = 0xB7;
constexpr int middleDotWidth = 278;

bool isLatin(char32_t c)
{
    return (c >= U' ' && c <= U'~') || c == middleDot;
}

std::string number(double value)
{
    std::array<char, 32> buffer {};
    std::snprintf(buffer.data(), buffer.size(), "%.2f", value);
    return buffer.data();
}

void appendHex16(std::string &out, unsigned value)
{
    std::array<char, 5> buffer {};
    std::snprintf(buffer.data(), buffer.size(), "%04X", value & 0xFFFFu);
    out += buffer.data();
}

// A literal string for Helvetica.
std::string latinString(std::u32string_view run)
{
    std::string out = "(";
    for (const char32_t c : run) {
        if (c == U'(' || c == U')' || c == U'\\')
            out += '\\';
        out += static_cast<char>(c);
    }
    return out + ')';
}

// A hex string of UCS-2 codes, as the UniGB-UCS2-H encoding reads them.
std::string ucs2String(std::u32string_view run)
{
    std::string out = "<";
    for (const char32_t c : run)
        appendHex16(out, static_cast<unsigned>(c > 0xFFFF ? replacement : c));
    return out + '>';
}

// Draws a line as runs of Latin text in Helvetica (/F2) and everything else in the CJK font (/F1).
void appendText(std::string &stream, const Text &line)
{
    stream += "1 0 0 1 " + number(line.x) + ' ' + number(line.y) + " Tm\n";
    const std::u32string characters = text::decode(line.utf8);
    std::size_t start = 0;
    while (start < characters.size()) {
        const bool latin = isLatin(characters[start]);
        std::size_t end = start;
        while (end < characters.size() && isLatin(characters[end]) == latin)
            ++end;
        const std::u32string_view run(characters.data() + start, end - start);
        stream += (latin ? "/F2 " : "/F1 ") + number(line.size) + " Tf "
            + (latin ? latinString(run) : ucs2String(run)) + " Tj\n";
        start = end;
    }
}

std::string contentStream(const Page &page)
{
    std::string stream = "BT\n";
    for (const Text &line : page.texts)
        appendText(stream, line);
    return stream + "ET\n";
}

// The title as UTF-16BE with a byte-order mark, the form PDF uses for text outside Latin-1.
std::string textString(std::string_view utf8)
{
    std::string out = "<FEFF";
    for (char32_t c : text::decode(utf8)) {
        if (c > 0xFFFF) {
            c -= 0x10000;
            appendHex16(out, 0xD800u + static_cast<unsigned>(c >> 10));
            appendHex16(out, 0xDC00u + static_cast<unsigned>(c & 0x3FF));
        } else {
            appendHex16(out, static_cast<unsigned>(c));
        }
    }
    return out + '>';
}

std::string reference(int object)
{
    return std::to_string(object) + " 0 R";
}

class Writer final {
public:
    Writer() { m_out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"; }

    void add(int object, const std::string &body)
    {
        if (m_offsets.size() < static_cast<std::size_t>(object))
            m_offsets.resize(static_cast<std::size_t>(object));
        m_offsets[static_cast<std::size_t>(object - 1)] = m_out.size();
        m_out += std::to_string(object) + " 0 obj\n" + body + "\nendobj\n";
    }

    std::string finish(int catalogue, int information)
    {
        const std::size_t table = m_out.size();
        m_out += "xref\n0 " + std::to_string(m_offsets.size() + 1) + "\n0000000000 65535 f \n";
        for (const std::size_t offset : m_offsets) {
            std::array<char, 24> entry {};
            std::snprintf(entry.data(), entry.size(), "%010zu 00000 n \n", offset);
            m_out += entry.data();
        }
        m_out += "trailer\n<< /Size " + std::to_string(m_offsets.size() + 1) + " /Root "
            + reference(catalogue) + " /Info " + reference(information) + " >>\nstartxref\n"
            + std::to_string(table) + "\n%%EOF\n";
        return std::move(m_out);
    }

private:
    std::string m_out;
    std::vector<std::size_t> m_offsets;
};

} // namespace

double widthEm(std::u32string_view characters)
{
    double width = 0;
    for (const char32_t c : characters)
        width += c == middleDot ? middleDotWidth / 1000.0
            : isLatin(c)        ? helveticaWidths[c - U' '] / 1000.0
                                : 1.0;
    return width;
}

std::string write(const Document &document)
{
    Writer writer;
    std::string kids;
    for (std::size_t i = 0; i < document.pages.size(); ++i)
        kids += reference(firstPageObject + 2 * static_cast<int>(i)) + ' ';

    writer.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // Fonts and page size are inherited by every page.
    writer.add(2,
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(document.pages.size())
            + " /MediaBox [0 0 " + number(pageWidth) + ' ' + number(pageHeight)
            + "] /Resources << /Font << /F1 3 0 R /F2 6 0 R >> >> >>");
    writer.add(3,
        "<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H "
        "/DescendantFonts [4 0 R] >>");
    writer.add(4,
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> /FontDescriptor 5 0 R "
        "/DW 1000 >>");
    writer.add(5,
        "<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 /FontBBox [-25 -254 1000 880] "
        "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 880 /StemV 93 >>");
    writer.add(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    writer.add(7, "<< /Title " + textString(document.title) + " /Producer (palmcraft-local-service) >>");
    int object = firstPageObject;
    for (const Page &page : document.pages) {
        const std::string stream = contentStream(page);
        writer.add(object, "<< /Type /Page /Parent 2 0 R /Contents " + reference(object + 1) + " >>");
        writer.add(object + 1,
            "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "endstream");
        object += 2;
    }
    return writer.finish(1, 7);
}

} // namespace pdf
