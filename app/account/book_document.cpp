/*
 * Opens a book through a renderer module's entry and hands the caller ownership of the result.
 */
#include "app/account/book_document.h"

#include "app/core/module_entry.h"

std::unique_ptr<BookDocument> BookDocument::open(const QByteArray &bytes)
{
    // Looked up on the first call only, so a lookup that gave null stays null for later books.
    static const auto openWith
        = reinterpret_cast<OpenBookDocument>(moduleEntry(PALMCRAFT_BOOK_RENDERER, openBookDocumentEntry));
    return std::unique_ptr<BookDocument>(openWith ? openWith(bytes) : nullptr);
}

BookDocument::~BookDocument() = default;
