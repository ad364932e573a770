#include "app/account/book_document.h"

#include "app/platform/module_folder.h"

#include <QLibrary>
#include <QtGlobal>

namespace {

// Loaded once and never unloaded: the documents' code lives in the module.
OpenBookDocument loadRenderer()
{
    const std::filesystem::path file = appLibraryFolder() / PALMCRAFT_BOOK_RENDERER;
    QLibrary module(QString::fromStdU16String(file.u16string()));
    const auto entry = reinterpret_cast<OpenBookDocument>(module.resolve(openBookDocumentEntry));
    if (!entry)
        qWarning("textbook renderer not loaded: %s", qPrintable(module.errorString()));
    return entry;
}

} // namespace

std::unique_ptr<BookDocument> BookDocument::open(const QByteArray &bytes)
{
    static const OpenBookDocument openWith = loadRenderer();
    return std::unique_ptr<BookDocument>(openWith ? openWith(bytes) : nullptr);
}

BookDocument::~BookDocument() = default;
