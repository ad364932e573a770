/*
 * Turns the command line of palmcraft-tool into one checked ToolOptions, or into nothing when its
 * shape is wrong. A single parser declares the options of all five commands, so parsing alone
 * would accept mixtures that make no sense. The checks after it narrow the options to those of the
 * named command. The two manifest commands branch off to a helper of their own, while ask, speak
 * and transcribe share the rest of the path. No file is opened and no key, version or URL is
 * validated here.
 */
#include "tools/tool_options.h"

#include "app/core/build_settings.h"
#include "app/teaching/teaching_service.h"

#include <QCommandLineParser>

#include <algorithm>

// Written by hand, apart from the parser, so an option added or renamed in parseToolOptions has to
// be changed here too. The extern declaration in the header gives this const array external
// linkage; without it the array would be local to this file.
const char toolUsage[]
    = "用法：palmcraft-tool ask [--base-url URL] [--ca-file PEM] --username NAME [--thought]\n"
      "                         [--mode 讲解|学习卡|复习|反馈] QUESTION\n"
      "      palmcraft-tool speak [同上选项] QUESTION --out FILE.wav\n"
      "      palmcraft-tool transcribe [--base-url URL] [--ca-file PEM] --username NAME FILE.wav\n"
      "      palmcraft-tool verify-manifest [--key BASE64] [--update-host HOST] FILE\n"
      "      palmcraft-tool sign-manifest --private-key PEM [--update-host HOST] --version V\n"
      "                         [--min-version V] [--notes TEXT] PACKAGE.exe\n"
      "ask、speak、transcribe 的密码从标准输入读取一行。快问为默认方式，--thought 改为思考（完整讲解）。\n"
      "ask：进度写到标准错误；快问的文字片段随到随写到标准输出，最后一行是回答的 JSON。\n"
      "speak：提问后把回答逐段朗读，写成一个 WAV 文件。\n"
      "transcribe：把 WAV 文件转成 16 kHz 单声道（最长 60 秒）后识别，识别出的文字写到标准输出。\n"
      "verify-manifest：按本程序的规则检查更新清单，通过时第一行输出版本号；公钥和更新主机默认取构建设置。\n"
      "sign-manifest：为安装包写出签名的更新清单（标准输出）；私钥为 openssl genpkey -algorithm ed25519\n"
      "的 PEM 文件，--min-version 默认 0.0.0。\n";

namespace {

// The non-empty value name is what makes the parser expect a value after the option. A fallback is
// returned by value() but leaves isSet() false, so the checks below can still tell a given option
// from a defaulted one.
QCommandLineOption valued(const char *name, const char *value, const char *fallback = "")
{
    return QCommandLineOption(
        QString::fromLatin1(name), {}, QString::fromLatin1(value), QString::fromLatin1(fallback));
}

// Whether every option given is one of `allowed`: each command takes its own options only.
bool onlyGiven(const QCommandLineParser &parser, const QStringList &allowed)
{
    const QStringList given = parser.optionNames();
    return std::all_of(
        given.begin(), given.end(), [&](const QString &name) { return allowed.contains(name); });
}

// Expects two positional arguments, the first being one of the two manifest commands: whatever is
// not verify-manifest is handled as sign-manifest.
std::optional<ToolOptions> manifestOptions(const QCommandLineParser &parser, const QStringList &positional)
{
    ToolOptions options;
    options.updateHost = parser.value(QStringLiteral("update-host"));
    if (positional[0] == u"verify-manifest") {
        if (!onlyGiven(parser, { QStringLiteral("key"), QStringLiteral("update-host") }))
            return std::nullopt;
        options.command = ToolOptions::Command::verifyManifest;
        options.publicKey = parser.value(QStringLiteral("key"));
        options.manifestFile = positional[1];
        return options;
    }
    const QStringList signing { QStringLiteral("private-key"), QStringLiteral("update-host"),
        QStringLiteral("version"), QStringLiteral("min-version"), QStringLiteral("notes") };
    if (!onlyGiven(parser, signing) || !parser.isSet(QStringLiteral("private-key"))
        || !parser.isSet(QStringLiteral("version")))
        return std::nullopt;
    options.command = ToolOptions::Command::signManifest;
    options.privateKeyFile = parser.value(QStringLiteral("private-key"));
    options.version = parser.value(QStringLiteral("version"));
    options.minVersion = parser.value(QStringLiteral("min-version"));
    // Keeps `--notes ""` (an empty text) apart from no --notes at all (no value).
    if (parser.isSet(QStringLiteral("notes")))
        options.notes = parser.value(QStringLiteral("notes"));
    options.packageFile = positional[1];
    return options;
}

} // namespace

// The arguments start with the program name, which the parser skips.
std::optional<ToolOptions> parseToolOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption baseUrl = valued("base-url", "URL");
    const QCommandLineOption caFile = valued("ca-file", "PEM");
    const QCommandLineOption username = valued("username", "NAME");
    const QCommandLineOption thought(QStringLiteral("thought"));
    const QCommandLineOption mode(QStringLiteral("mode"), {}, QStringLiteral("MODE"), teachingMode::explain);
    const QCommandLineOption out = valued("out", "FILE");
    parser.addOptions({ baseUrl, caFile, username, thought, mode, out, valued("key", "BASE64"),
        valued("update-host", "HOST"), valued("private-key", "PEM"), valued("version", "V"),
        valued("min-version", "V", "0.0.0"), valued("notes", "TEXT") });
    if (!parser.parse(arguments))
        return std::nullopt;

    const QStringList positional = parser.positionalArguments();
    // The command and its one operand. A question with spaces must therefore be quoted: `ask a b`
    // gives three positional arguments and is refused.
    if (positional.size() != 2)
        return std::nullopt;
    const QString &command = positional[0];
    if (command == u"verify-manifest" || command == u"sign-manifest")
        return manifestOptions(parser, positional);

    const bool asking = command == u"ask" || command == u"speak";
    const QStringList modes { teachingMode::explain, teachingMode::studyCard, teachingMode::review,
        teachingMode::feedback };
    if (!asking && command != u"transcribe")
        return std::nullopt;
    const QStringList cloudOptions
        = baseUrl.names() + caFile.names() + username.names() + thought.names() + mode.names() + out.names();
    if (!onlyGiven(parser, cloudOptions) || !parser.isSet(username))
        return std::nullopt;
    // For ask and speak, an absent --mode passes because its default is in the list. For
    // transcribe, both options are refused even when --mode repeats the default.
    if (asking ? !modes.contains(parser.value(mode)) : parser.isSet(thought) || parser.isSet(mode))
        return std::nullopt;
    // Ties --out to speak in both directions: speak without it fails, and so do ask and transcribe
    // with it, although cloudOptions lets it through.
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
        // Empty for ask, where --out was refused above.
        options.audioFile = parser.value(out);
    } else {
        options.audioFile = positional[1];
    }
    return options;
}
