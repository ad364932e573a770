#pragma once

#include <string>
#include <string_view>
#include <vector>

// A small PDF 1.4 writer for pages of text. Chinese text uses STSong-Light, a CID-keyed font
// that PDF readers supply from the system (it is not embedded); ASCII and "·" use Helvetica.
namespace pdf {

inline constexpr double pageWidth = 595; // A4 in points
inline constexpr double pageHeight = 842;

// One line of text with its baseline's left end, in points from the page's lower left corner.
struct Text final {
    double x = 0;
    double y = 0;
    double size = 12;
    std::string utf8;
};

struct Page final {
    std::vector<Text> texts;
};

struct Document final {
    std::string title;
    std::vector<Page> pages;
};

[[nodiscard]] std::string write(const Document &document);

// The width of a text in ems, measured the way the reader sets it: ideographs and full-width
// marks one em, Latin text by Helvetica's widths.
[[nodiscard]] double widthEm(std::u32string_view text);

} // namespace pdf
