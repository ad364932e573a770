// Stands in for the microphone check window in tests of the app's side: writes
// what it is told to its standard output, in order, then ends as it is told.
//   --print TEXT      TEXT and a line break
//   --print-hex HEX   the bytes as they are (no line break added)
//   --exit N          end with code N (the default is 0)
//   --crash           end by an abort, after what was printed so far
//   --touch FILE      create FILE, after what was printed so far reached the pipe
//   --hang            wait until killed
//   --until-closed    wait until standard input closes, then end

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

int main(int argc, char **argv)
{
    // Windows hands a program's arguments to main in its code page: Qt reads them whole.
    const QCoreApplication application(argc, argv);
    std::vector<QByteArray> arguments;
    for (const QString &argument : QCoreApplication::arguments())
        arguments.push_back(argument.toUtf8());
    const int count = int(arguments.size());
    int code = 0;
    for (int index = 1; index < count; ++index) {
        const char *option = arguments[std::size_t(index)].constData();
        const char *value = index + 1 < count ? arguments[std::size_t(index) + 1].constData() : "";
        if (std::strcmp(option, "--print") == 0) {
            std::fputs(value, stdout);
            std::fputc('\n', stdout);
            ++index;
        } else if (std::strcmp(option, "--print-hex") == 0) {
            const QByteArray bytes = QByteArray::fromHex(value);
            std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
            ++index;
        } else if (std::strcmp(option, "--touch") == 0) {
            std::fflush(stdout);
            if (std::FILE *file = std::fopen(value, "w"))
                std::fclose(file);
            ++index;
        } else if (std::strcmp(option, "--exit") == 0) {
            code = std::atoi(value);
            ++index;
        } else if (std::strcmp(option, "--crash") == 0) {
            std::fflush(stdout);
            std::abort();
        } else if (std::strcmp(option, "--hang") == 0) {
            std::fflush(stdout);
            for (;;)
                std::this_thread::sleep_for(std::chrono::hours(1));
        } else if (std::strcmp(option, "--until-closed") == 0) {
            std::fflush(stdout);
            while (std::getchar() != EOF) { }
        }
    }
    std::fflush(stdout);
    return code;
}
