// palmcraft-tool: asks the cloud teaching service one question from the command
// line, signed in as the login form does. The password comes from standard input.

#include "app/core/build_settings.h"
#include "app/net/cloud_client.h"
#include "app/core/failures.h"
#include "app/teaching/teaching_service.h"
#include "app/net/tls.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace {

constexpr int usageError = 2;
constexpr int failed = 1;

const char usage[] = "用法：palmcraft-tool ask [--base-url URL] [--ca-file PEM] --username NAME [--thought]\n"
                     "                         [--mode 讲解|学习卡|复习|反馈] QUESTION\n"
                     "密码从标准输入读取一行。快问为默认方式，--thought 改为思考（完整讲解）。\n"
                     "进度写到标准错误；快问的文字片段随到随写到标准输出，最后一行是回答的 JSON。\n";

struct ToolOptions {
    QString baseUrl;
    QString caFile;
    QString username;
    QString question;
    QString mode;
    bool thought = false;
};

std::optional<ToolOptions> parseOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption baseUrl(QStringLiteral("base-url"), {}, QStringLiteral("URL"));
    const QCommandLineOption caFile(QStringLiteral("ca-file"), {}, QStringLiteral("PEM"));
    const QCommandLineOption username(QStringLiteral("username"), {}, QStringLiteral("NAME"));
    const QCommandLineOption thought(QStringLiteral("thought"));
    const QCommandLineOption mode(QStringLiteral("mode"), {}, QStringLiteral("MODE"), teachingMode::explain);
    parser.addOptions({ baseUrl, caFile, username, thought, mode });
    parser.addPositionalArgument(QStringLiteral("ask"), {});
    parser.addPositionalArgument(QStringLiteral("QUESTION"), {});
    if (!parser.parse(arguments))
        return std::nullopt;

    const QStringList positional = parser.positionalArguments();
    const QStringList modes { teachingMode::explain, teachingMode::studyCard, teachingMode::review,
        teachingMode::feedback };
    if (positional.size() != 2 || positional[0] != u"ask" || !parser.isSet(username)
        || !modes.contains(parser.value(mode)))
        return std::nullopt;
    ToolOptions options;
    options.baseUrl = parser.isSet(baseUrl) ? parser.value(baseUrl) : buildSettings::cloudBaseUrl();
    while (options.baseUrl.endsWith(u'/'))
        options.baseUrl.chop(1);
    options.caFile = parser.value(caFile);
    options.username = parser.value(username);
    options.question = positional[1];
    options.mode = parser.value(mode);
    options.thought = parser.isSet(thought);
    return options;
}

// One line as typed, without its line end; nothing at all reads as empty.
QString readPassword()
{
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

void write(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

void trustCaFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemFailure(QStringLiteral("无法读取证书文件：%1").arg(path));
    if (!addTrustedAuthorities(file.readAll()))
        throw FormatFailure(QStringLiteral("证书文件中没有可用的证书：%1").arg(path));
}

// The login form's sign-in: the token of the password login, confirmed by the user record.
QCoro::Task<> signIn(CloudClient &cloud, QString username, QString password)
{
    // Built before the wait: GCC 12 cannot keep the literal keys' temporaries across it.
    Json body = Json::object();
    body["username"] = toStd(username.trimmed());
    body["password"] = toStd(password);
    const Json login = co_await cloud.call(QStringLiteral("/api/auth/password"), std::move(body));
    cloud.setToken(optionalText(login, "token"));
    const Json me = co_await cloud.call(QStringLiteral("/api/me"));
    const auto user = me.find("user");
    requireObject(user == me.end() ? Json() : *user, "user");
}

QCoro::Task<int> ask(ToolOptions options, QString password)
{
    try {
        if (!options.caFile.isEmpty())
            trustCaFile(options.caFile);
        CloudClient cloud(options.baseUrl);
        co_await signIn(cloud, options.username, password);
        CloudTeachingService service(cloud);
        const auto progress = [](const QString &text) { write(stderr, text + u'\n'); };
        if (options.thought) {
            const Lesson lesson = co_await service.teach(options.question, options.mode, {}, progress);
            write(stdout, QString::fromUtf8(dumpJson(lesson.toJson())) + u'\n');
        } else {
            bool streamed = false;
            const QuickAnswer answer = co_await service.quick(
                options.question, options.mode, {}, progress, [&streamed](const QString &text) {
                    streamed = true;
                    write(stdout, text);
                });
            // The answer's JSON stands on a line of its own after the streamed text.
            write(stdout,
                (streamed ? QStringLiteral("\n") : QString()) + QString::fromUtf8(dumpJson(answer.toJson()))
                    + u'\n');
        }
        co_return 0;
    } catch (const Failure &failure) {
        write(stderr, failure.text() + u'\n');
    } catch (const std::exception &failure) {
        write(stderr, QString::fromUtf8(failure.what()) + u'\n');
    }
    co_return failed;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const std::optional<ToolOptions> options = parseOptions(application.arguments());
    if (!options) {
        std::fputs(usage, stderr);
        return usageError;
    }
    const QString password = readPassword();

    int exitCode = failed;
    QTimer::singleShot(0, &application, [&] {
        QCoro::connect(ask(*options, password), &application, [&](int code) {
            exitCode = code;
            QCoreApplication::quit();
        });
    });
    application.exec();
    return exitCode;
}
