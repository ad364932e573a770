// Answer Markdown on any text, prepared and read as the answer views read it:
// nothing escapes, and every picture, in Markdown or HTML, in a table or a
// quote, is replaced by the note.

#include "fuzz/fuzz_document.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzDocument::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzzDocument::requireNoPictures(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
