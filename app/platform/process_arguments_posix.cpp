#include "app/platform/process_arguments.h"

#include <QStringDecoder>

namespace {

// As on Windows: an argument that is not valid UTF-8 becomes empty, rather than
// reaching the app with replacement characters it would take for the learner's text.
std::string utf8(const char *argument)
{
    const QByteArrayView bytes(argument);
    // Stateless: a character cut at the end is an error, not the start of more text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes); // decodes only when taken as text
    return decoder.hasError() ? std::string() : std::string(bytes.data(), std::size_t(bytes.size()));
}

} // namespace

std::vector<std::string> processArguments(int argc, char **argv)
{
    std::vector<std::string> arguments;
    for (int index = 1; index < argc; ++index)
        arguments.push_back(utf8(argv[index]));
    return arguments;
}
