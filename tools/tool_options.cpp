#include "tools/tool_options.h"

#include "app/core/build_settings.h"
#include "app/teaching/teaching_service.h"

#include <QCommandLineParser>

const char toolUsage[]
    = "用法：palmcraft-tool ask [--base-url URL] [--ca-file PEM] --username NAME [--thought]\n"
      "                         [--mode 讲解|学习卡|复习|反馈] QUESTION\n"
      "      palmcraft-tool speak [同上选项] QUESTION --out FILE.wav\n"
      "      palmcraft-tool transcribe [--base-url URL] [--ca-file PEM] --username NAME FILE.wav\n"
      "密码从标准输入读取一行。快问为默认方式，--thought 改为思考（完整讲解）。\n"
      "ask：进度写到标准错误；快问的文字片段随到随写到标准输出，最后一行是回答的 JSON。\n"
      "speak：提问后把回答逐段朗读，写成一个 WAV 文件。\n"
      "transcribe：把 WAV 文件转成 16 kHz 单声道（最长 60 秒）后识别，识别出的文字写到标准输出。\n";

std::optional<ToolOptions> parseToolOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption baseUrl(QStringLiteral("base-url"), {}, QStringLiteral("URL"));
    const QCommandLineOption caFile(QStringLiteral("ca-file"), {}, QStringLiteral("PEM"));
    const QCommandLineOption username(QStringLiteral("username"), {}, QStringLiteral("NAME"));
    const QCommandLineOption thought(QStringLiteral("thought"));
    const QCommandLineOption mode(QStringLiteral("mode"), {}, QStringLiteral("MODE"), teachingMode::explain);
    const QCommandLineOption out(QStringLiteral("out"), {}, QStringLiteral("FILE"));
    parser.addOptions({ baseUrl, caFile, username, thought, mode, out });
    if (!parser.parse(arguments))
        return std::nullopt;

    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2 || !parser.isSet(username))
        return std::nullopt;
    const QString &command = positional[0];
    const bool asking = command == u"ask" || command == u"speak";
    const QStringList modes { teachingMode::explain, teachingMode::studyCard, teachingMode::review,
        teachingMode::feedback };
    if (!asking && command != u"transcribe")
        return std::nullopt;
    // Each command takes its own options only.
    if (asking ? !modes.contains(parser.value(mode)) : parser.isSet(thought) || parser.isSet(mode))
        return std::nullopt;
    if ((command == u"speak") != parser.isSet(out))
        return std::nullopt;

    ToolOptions options;
    options.command = command == u"ask" ? ToolOptions::Command::ask
        : command == u"speak"           ? ToolOptions::Command::speak
                                        : ToolOptions::Command::transcribe;
    options.baseUrl = parser.isSet(baseUrl) ? parser.value(baseUrl) : buildSettings::cloudBaseUrl();
    while (options.baseUrl.endsWith(u'/'))
        options.baseUrl.chop(1);
    options.caFile = parser.value(caFile);
    options.username = parser.value(username);
    if (asking) {
        options.question = positional[1];
        options.mode = parser.value(mode);
        options.thought = parser.isSet(thought);
        options.audioFile = parser.value(out);
    } else {
        options.audioFile = positional[1];
    }
    return options;
}
