#include "tools/tool_commands.h"

#include "tools/cloud_sign_in.h"
#include "tools/manifest_signing.h"

#include "app/core/failures.h"
#include "app/net/cloud_client.h"
#include "app/net/tls.h"
#include "app/teaching/teaching_service.h"
#include "app/update/update_protocol.h"
#include "app/voice/cloud_voice_api.h"
#include "app/voice/speech_bodies.h"
#include "app/voice/wav.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace {

constexpr int failed = 1;
// Far more than a minute of audio in any WAV format; larger files are not read at all.
constexpr qint64 largestAudioFile = 256 * 1024 * 1024;

void write(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

void progress(const QString &text)
{
    write(stderr, text + u'\n');
}

void trustCaFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemFailure(QStringLiteral("无法读取证书文件：%1").arg(path));
    if (!addTrustedAuthorities(file.readAll()))
        throw FormatFailure(QStringLiteral("证书文件中没有可用的证书：%1").arg(path));
}

QByteArray readAudioFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemFailure(QStringLiteral("无法读取音频文件：%1").arg(path));
    if (file.size() > largestAudioFile)
        throw FormatFailure(QStringLiteral("音频文件太大：%1").arg(path));
    return file.readAll();
}

void writeAudioFile(const QString &path, const QByteArray &wav)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size() || !file.commit())
        throw FileSystemFailure(QStringLiteral("无法写入音频文件：%1").arg(path));
}

// Asks the question and returns the answer's JSON form. With `echo`, a quick answer's
// text goes to standard output as it arrives and the answer's JSON follows on a line of
// its own; without, standard output stays empty.
QCoro::Task<Json> ask(CloudClient &cloud, const ToolOptions &options, bool echo)
{
    CloudTeachingService service(cloud);
    Json answer;
    if (options.thought) {
        auto teaching = service.teach(options.question, options.mode, {}, progress);
        const Lesson lesson = co_await teaching;
        answer = lesson.toJson();
    } else {
        bool streamed = false;
        auto asking = service.quick(options.question, options.mode, {}, progress, [&](const QString &text) {
            streamed = echo;
            if (echo)
                write(stdout, text);
        });
        const QuickAnswer quick = co_await asking;
        answer = quick.toJson();
        if (streamed)
            write(stdout, QStringLiteral("\n"));
    }
    if (echo)
        write(stdout, QString::fromUtf8(dumpJson(answer)) + u'\n');
    co_return answer;
}

// Reads the answer aloud part by part, as the study page does, into one WAV file.
QCoro::Task<> speak(CloudClient &cloud, const ToolOptions &options)
{
    const Json answer = co_await ask(cloud, options, false);
    CloudVoiceApi speech(cloud);
    progress(QStringLiteral("正在准备朗读…"));
    auto preparing = speech.call(QStringLiteral("prepare"), prepareBody(answer, false));
    const Json prepared = co_await preparing;
    const qint64 parts = partCount(prepared);
    const Json sourceId = valueOrNull(prepared, "sourceId");
    WavAudio joined;
    for (qint64 part = 0; part < parts; ++part) {
        progress(QStringLiteral("正在朗读 %1/%2").arg(part + 1).arg(parts));
        auto synthesizing = speech.call(QStringLiteral("synthesize"), synthesizeBody(sourceId, part, false));
        const Json synthesized = co_await synthesizing;
        WavAudio audio = readWav(partAudio(synthesized));
        if (part == 0)
            joined = std::move(audio);
        else if (audio.samples != joined.samples || audio.sampleRate != joined.sampleRate
            || audio.channels != joined.channels || audio.bitsPerSample != joined.bitsPerSample)
            throw FormatFailure(QStringLiteral("朗读音频的格式前后不一致"));
        else
            joined.data += audio.data;
    }
    writeAudioFile(options.audioFile, writeWav(joined));
    const double seconds = double(joined.data.size()) / joined.bytesPerFrame() / joined.sampleRate;
    progress(QStringLiteral("已写入 %1（%2 段，%3 秒）")
                 .arg(options.audioFile)
                 .arg(parts)
                 .arg(seconds, 0, 'f', 1));
}

// Recognises a WAV file of any PCM format, converted as the microphone would deliver it.
QCoro::Task<> transcribe(CloudClient &cloud, QByteArray wav)
{
    CloudVoiceApi speech(cloud);
    progress(QStringLiteral("正在识别…"));
    auto transcribing = speech.call(QStringLiteral("transcribe"), transcribeBody(wav));
    const Json transcribed = co_await transcribing;
    write(stdout, recognisedText(transcribed) + u'\n');
}

// Signs in and runs one of the commands that use the cloud service.
QCoro::Task<> useCloud(const ToolOptions &options, QString password)
{
    if (!options.caFile.isEmpty())
        trustCaFile(options.caFile);
    // The file is checked before signing in, so a bad file costs no request.
    const QByteArray speechWav = options.command == ToolOptions::Command::transcribe
        ? pcmToWav(toSpeechPcm(readWav(readAudioFile(options.audioFile))))
        : QByteArray();
    CloudClient cloud(options.baseUrl);
    co_await signIn(cloud, options.username, password);
    if (options.command == ToolOptions::Command::ask)
        co_await ask(cloud, options, true);
    else if (options.command == ToolOptions::Command::speak)
        co_await speak(cloud, options);
    else
        co_await transcribe(cloud, speechWav);
}

QByteArray readSmallFile(const QString &path, qint64 limit, const QString &what)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemFailure(QStringLiteral("无法读取%1：%2").arg(what, path));
    return file.read(limit);
}

// The build's trust, with the key and the host of the command line where they are given.
UpdateTrust trustOf(const ToolOptions &options)
{
    UpdateTrust trust = UpdateTrust::fromBuild();
    if (!options.publicKey.isEmpty())
        trust.publicKey = options.publicKey;
    if (!options.updateHost.isEmpty())
        trust.updateHost = options.updateHost;
    return trust;
}

// Checks the manifest as the app would and prints the release: version, address,
// size and digest, a line each.
void verifyManifest(const ToolOptions &options)
{
    // One byte more than the limit is enough to refuse a larger file.
    const QByteArray manifest
        = readSmallFile(options.manifestFile, manifestByteLimit + 1, QStringLiteral("清单文件"));
    const UpdateRelease release = UpdateRelease::verify(manifest, trustOf(options));
    write(stdout,
        QStringLiteral("%1\n%2\n%3\n%4\n")
            .arg(release.version, release.url.toString(QUrl::FullyEncoded))
            .arg(release.bytes)
            .arg(release.digest));
}

// Writes the signed manifest of the package to standard output.
void signManifest(const ToolOptions &options)
{
    const ManifestSigningKey key = ManifestSigningKey::fromPem(
        readSmallFile(options.privateKeyFile, 64 * 1024, QStringLiteral("私钥文件")));
    (void)compareVersions(options.version, options.minVersion); // both in version format
    const QFileInfo package(options.packageFile);
    const QString host = trustOf(options).updateHost;
    Json release { { "product", "palm-craft" }, { "platform", "windows-x64" }, { "channel", "stable" },
        { "arch", "x64" }, { "version", toStd(options.version) }, { "minVersion", toStd(options.minVersion) },
        { "bytes", package.size() }, { "sha256", toStd(fileSha256(options.packageFile)) },
        { "url",
            toStd(QStringLiteral("https://%1/orbitine/updates/windows/apps/palm-craft/%2/windows-x64/%3")
                      .arg(host, options.version, package.fileName())) } };
    if (options.notes)
        release["notes"] = toStd(*options.notes);
    write(stdout, QString::fromStdString(signedManifest(release, key).dump(2)) + u'\n');
}

} // namespace

QCoro::Task<int> runTool(ToolOptions options, QString password)
{
    try {
        if (options.command == ToolOptions::Command::verifyManifest)
            verifyManifest(options);
        else if (options.command == ToolOptions::Command::signManifest)
            signManifest(options);
        else
            co_await useCloud(options, std::move(password));
        co_return 0;
    } catch (const Failure &failure) {
        write(stderr, failure.text() + u'\n');
    } catch (const std::exception &failure) {
        write(stderr, QString::fromUtf8(failure.what()) + u'\n');
    }
    co_return failed;
}
