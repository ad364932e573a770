#pragma once

#include <array>
#include <mutex>
#include <string>
#include <string_view>

class Corpus;

// The two textbooks as PDF documents that the service writes itself from original text, with as
// many pages as the printed books. Every page shows its number large; a page that the corpus cites
// carries the cited excerpts, so an evidence link opens on matching text.
class Textbooks final {
public:
    explicit Textbooks(const Corpus &corpus);

    // The document of book "35" or "36", made on first use and kept; null for any other id.
    // Safe to call from several threads.
    [[nodiscard]] const std::string *pdf(std::string_view bookId);

private:
    struct Book {
        std::string_view id;
        std::string_view title;
        int pages = 0;
        std::once_flag made;
        std::string pdf;
    };

    const Corpus &m_corpus;
    std::array<Book, 2> m_books;
};
