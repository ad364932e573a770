/*
 * Runs the update service through check, download and install, and after each step compares the
 * failure message, the files on disk and the state the service reports. The tests share one local
 * service process, while init() gives each test and data row new folders and reset seam values,
 * which parts() passes to the update services together with recording callbacks. Releases outlive
 * a test because they sit in the local service, so tests publish what they need before checking.
 * Port 443 has one holder at a time: a test that puts its own server there drops m_service first,
 * and startService() must run before anything publishes again.
 */
#include "app/core/failures.h"
#include "app/core/json.h"
#include "app/platform/updater_program.h"
#include "app/update/update_service.h"
#include "tests/support/file_bytes.h"
#include "tests/support/local_service.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/task_failure.h"
#include "tests/support/tls_relay.h"

#include <QTcpServer>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace {

const QString packageName = QStringLiteral("setup-1.0.0.exe");
const QString newVersion = QStringLiteral("1.0.0");
const QString notReadyMessage = QStringLiteral("请先检查更新或等待已有下载结束");

// The bytes depend on the size and index alone, so a test can rebuild or compare them. The i / 7
// term breaks the 256-byte cycle that i * 131 has by itself: byte 0 is 0, while byte 256 is 36.
// The array may start uninitialized because the loop writes each position.
QByteArray packageBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 7) & 0xff);
    return bytes;
}

// What would have been started detached.
struct Started {
    QString program;
    QStringList arguments;
};

// What a row of download() disturbs. digest, longer and missing change the served file, noSpace
// changes the space seam, the two linked values prepare links in the update root, and cancel acts
// from the progress callback.
enum class Tamper { none, digest, longer, missing, noSpace, linkedFolder, linkedPart, cancel };

} // namespace

// QTest columns hold their values as QVariant, so both types need this registration, and it has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Tamper)
Q_DECLARE_METATYPE(ScriptedAnswer)

// The update service against the local service serving a release on 127.0.0.1:443, the port
// that package addresses must use.
class TestUpdateService final : public QObject {
    Q_OBJECT

private:
    // Null after a test has taken the port for its own server; connectionCut() starts it again,
    // while scriptedAnswers() and connectingIsLimited() leave it null. Those two are declared
    // last, and Qt runs slots in declaration order, so a test added after them must call
    // startService() before it publishes.
    std::unique_ptr<LocalService> m_service;
    std::unique_ptr<QTemporaryDir> m_folders; // the update root, installation and data folders
    qint64 m_freeBytes = 0; // what the space check's seam reports
    // What the start callback answers; false plays an updater that cannot be started.
    bool m_updaterStarts = true;
    std::vector<Started> m_started;
    int m_quits = 0;
    // Where the program claims to run from. init() sets it to the installation folder, and
    // installRefused() points it elsewhere to play a copy that was not installed.
    QString m_executableFolder;
    UpdateLimits m_limits;
    QByteArray m_signedManifest; // of the package below, as publish-release signed it
    QByteArray m_signedPackage;

    [[nodiscard]] QString root() const { return m_folders->filePath(QStringLiteral("local/palm-craft")); }
    [[nodiscard]] QString installFolder() const
    {
        return m_folders->filePath(QStringLiteral("local/Programs/PalmCraft"));
    }
    // Writing to or removing this file goes around publish-release, so the manifest keeps
    // describing the package as it was published.
    [[nodiscard]] QString servedPackage(const QString &version) const
    {
        return m_service->dataDirectory() + QStringLiteral("/releases/%1/%2").arg(version, packageName);
    }

    void startService()
    {
        m_service = std::make_unique<LocalService>();
        QVERIFY(m_service->start({ QStringLiteral("--port"), QStringLiteral("443") }));
    }

    // Replaces the current release. The upload folder is deleted on return, so only what the
    // command stored in the service's data folder remains. A failed QVERIFY2 here leaves this
    // helper only; the calling test is marked as failed but goes on. check() expects the same
    // notes text.
    void publish(const QString &version, const QByteArray &bytes)
    {
        QTemporaryDir upload;
        const QString file = upload.filePath(packageName);
        writeBytes(file, bytes);
        const LocalService::CommandResult result
            = m_service->run({ QStringLiteral("publish-release"), QStringLiteral("--package"),
                                 LocalService::servicePath(file), QStringLiteral("--version"), version,
                                 QStringLiteral("--notes"), QStringLiteral("修正若干问题") },
                {});
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    }

    // The folder and limit members are read when this runs, so a test sets them before it builds a
    // service. m_freeBytes and m_updaterStarts are read later, inside the callbacks, so they may
    // still change afterwards, as download() does for its space row. The number 4242 stands for
    // the process id that install() finds again in plan.json.
    [[nodiscard]] UpdateServiceParts parts()
    {
        return UpdateServiceParts { UpdateTrust::fromBuild(), m_limits, root(), installFolder(),
            m_folders->filePath(QStringLiteral("roaming/cn.norvale/palmcraft")), m_executableFolder, 4242,
            [this](QString, qint64 bytes) -> QCoro::Task<> {
                // A request equal to the free space passes; one byte more fails.
                if (bytes > m_freeBytes)
                    throw StateFailure(QStringLiteral("磁盘空间不足，无法安全下载、备份与安装"));
                co_return;
            },
            [this](const QString &program, const QStringList &arguments) {
                // The attempt is recorded before the answer is given, so a refused start also
                // leaves an entry in m_started.
                m_started.push_back({ program, arguments });
                return m_updaterStarts;
            },
            [this] { ++m_quits; } };
    }

    // A service that checked and downloaded the published release.
    void prepareDownloaded(UpdateService &service)
    {
        // An empty message means the step did not fail. The macros return from this helper alone,
        // so a caller still runs its next lines after a failure here.
        const QString checked = taskFailure::messageOf(service.check());
        QCOMPARE(checked, QString());
        QVERIFY(service.release());
        const QString downloaded = taskFailure::messageOf(service.download({}));
        QCOMPARE(downloaded, QString());
        QVERIFY(service.package());
    }

    [[nodiscard]] QStringList attemptFolders() const
    {
        // Only directories are listed, so the downloaded package, a file in the same folder, does
        // not count as an attempt.
        return QDir(root() + QStringLiteral("/updates")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

private slots:
    void initTestCase()
    {
        startService();
        m_signedPackage = packageBytes(300000);
        publish(newVersion, m_signedPackage);
        // Kept now because later tests publish over latest.json. scriptedAnswers() replays this
        // manifest with m_signedPackage, and the two must belong together for the package to pass
        // verification.
        m_signedManifest = readBytes(m_service->dataDirectory() + QStringLiteral("/releases/latest.json"));
    }

    // Runs before each test function and each data row, so changes to the seams or folders do not
    // reach the next one. The release in the local service is not reset here.
    void init()
    {
        m_folders = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folders->isValid());
        // 1 TiB, far above any package here, so the space check passes unless a test lowers it.
        m_freeBytes = qint64(1) << 40;
        m_updaterStarts = true;
        m_started.clear();
        m_quits = 0;
        m_executableFolder = installFolder();
        m_limits = UpdateLimits {};
        writeBytes(installFolder() + u'/' + QString::fromLatin1(updaterFileName()), "updater program");
        writeBytes(installFolder() + QStringLiteral("/palmcraft.exe"), "program");
    }

    void check_data()
    {
        QTest::addColumn<QString>("published"); // empty: nothing published
        QTest::addColumn<QString>("found"); // the release's version, or empty for none
        QTest::addColumn<QString>("message");
        QTest::newRow("newer release") << newVersion << newVersion << QString();
        // The running version is 0.9.1, the sourceVersion that install() expects in the plan. An
        // equal version is no failure: the check ends with no release and no message.
        QTest::newRow("the running version") << QStringLiteral("0.9.1") << QString() << QString();
        QTest::newRow("nothing published") << QString() << QString() << QStringLiteral("暂时无法检查更新");
    }

    void check()
    {
        QFETCH(QString, published);
        QFETCH(QString, found);
        QFETCH(QString, message);
        // The service keeps the last release from earlier rows and tests, so the row with nothing
        // published has to remove the manifest itself.
        const QString manifest = m_service->dataDirectory() + QStringLiteral("/releases/latest.json");
        if (published.isEmpty())
            QFile::remove(manifest);
        else
            publish(published, packageBytes(1000));

        UpdateService service(parts());
        std::optional<UpdateRelease> result;
        // The wrapper keeps the returned release while messageOf() receives a task without a
        // value. If the check throws, the assignment never happens and result stays empty, which
        // matches the empty version in the failing row.
        auto checking = [&]() -> QCoro::Task<> {
            auto asking = service.check();
            result = co_await asking;
        };
        QCOMPARE(taskFailure::messageOf(checking()), message);
        QCOMPARE(result ? result->version : QString(), found);
        // The release must be both returned and remembered, since download() takes no release and
        // works from the remembered one.
        QCOMPARE(service.release() ? service.release()->version : QString(), found);
        if (result)
            QCOMPARE(result->notes, QStringLiteral("修正若干问题"));
        QVERIFY(!service.busy());
    }

    // A refused publication leaves the release before it in place.
    void publishRefused_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("minVersion");
        QTest::newRow("two-part version") << packageName << QStringLiteral("1.1") << QStringLiteral("0.0.0");
        QTest::newRow("leading zero in the minimum")
            << packageName << QStringLiteral("1.1.0") << QStringLiteral("0.09.0");
        QTest::newRow("space in the file name")
            << QStringLiteral("setup 1.1.0.exe") << QStringLiteral("1.1.0") << QStringLiteral("0.0.0");
        QTest::newRow("not an exe") << QStringLiteral("setup-1.1.0.msi") << QStringLiteral("1.1.0")
                                    << QStringLiteral("0.0.0");
    }

    void publishRefused()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, version);
        QFETCH(QString, minVersion);
        // Puts a valid release in place first, so there is a manifest that the refused command
        // could have changed. The command is then run directly, because publish() would treat its
        // exit code 1 as a test failure.
        publish(newVersion, packageBytes(1000));
        const QString manifest = m_service->dataDirectory() + QStringLiteral("/releases/latest.json");
        const QByteArray before = readBytes(manifest);

        const QString file = m_folders->filePath(fileName);
        writeBytes(file, packageBytes(2000));
        const LocalService::CommandResult result = m_service->run(
            { QStringLiteral("publish-release"), QStringLiteral("--package"), LocalService::servicePath(file),
                QStringLiteral("--version"), version, QStringLiteral("--min-version"), minVersion },
            {});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(readBytes(manifest), before);
    }

    void download_data()
    {
        QTest::addColumn<Tamper>("tamper");
        QTest::addColumn<QString>("message");
        QTest::newRow("whole and verified") << Tamper::none << QString();
        // The size still matches the manifest here, so only the digest can reveal the change.
        QTest::newRow("same size, other bytes")
            << Tamper::digest << QStringLiteral("安装包校验失败，请重新下载");
        QTest::newRow("longer than announced") << Tamper::longer << QStringLiteral("安装包大小不一致");
        QTest::newRow("package missing") << Tamper::missing << QStringLiteral("安装包下载失败");
        QTest::newRow("too little space")
            << Tamper::noSpace << QStringLiteral("磁盘空间不足，无法安全下载、备份与安装");
        QTest::newRow("update folder is a link")
            << Tamper::linkedFolder << QStringLiteral("更新目录不可使用链接");
        QTest::newRow("part file is a link") << Tamper::linkedPart << QStringLiteral("更新目录不可使用链接");
        QTest::newRow("cancelled") << Tamper::cancel << QStringLiteral("已取消下载");
    }

    void download()
    {
        QFETCH(Tamper, tamper);
        QFETCH(QString, message);
        // 3145745 bytes, an odd size, so the last piece does not fill a buffer of a round size.
        // The release is published and checked before any tampering, so the service already holds
        // the manifest of the untouched bytes.
        const QByteArray bytes = packageBytes(3 * 1024 * 1024 + 17);
        publish(newVersion, bytes);
        UpdateService service(parts());
        QCOMPARE(taskFailure::messageOf(service.check()), QString());

        QByteArray served = bytes;
        // Flips the lowest bit of the middle byte, index 1572872, and leaves the size alone.
        if (tamper == Tamper::digest)
            served[served.size() / 2] = char(served[served.size() / 2] ^ 1);
        if (tamper == Tamper::longer)
            served += "x";
        if (tamper == Tamper::digest || tamper == Tamper::longer)
            writeBytes(servedPackage(newVersion), served);
        if (tamper == Tamper::missing)
            QVERIFY(QFile::remove(servedPackage(newVersion)));
        // One byte less than the package plus 64 MiB: 3145745 + 67108864 - 1 = 70254608. The seam
        // refuses only larger requests, so this row passes only if the service asks for at least
        // the package plus that reserve.
        if (tamper == Tamper::noSpace)
            m_freeBytes = bytes.size() + (qint64(64) << 20) - 1;
        if (tamper == Tamper::linkedFolder) {
            QVERIFY(QDir().mkpath(m_folders->filePath(QStringLiteral("elsewhere"))));
            QVERIFY(QDir().mkpath(root()));
            // link() fails if the name is already taken, so this comes before the download creates
            // the updates folder; only its parent is made above.
            QVERIFY(QFile::link(
                m_folders->filePath(QStringLiteral("elsewhere")), root() + QStringLiteral("/updates")));
        }

        // Lies outside the update root. Its content must still be "kept" at the end, which shows
        // that the download did not write through the link.
        const QString outside = m_folders->filePath(QStringLiteral("outside.bin"));
        if (tamper == Tamper::linkedPart) {
            writeBytes(outside, "kept");
            QVERIFY(QDir().mkpath(root() + QStringLiteral("/updates")));
            QVERIFY(QFile::link(outside, root() + QStringLiteral("/updates/1.0.0.exe.part")));
        }

        std::vector<double> fractions;
        // Runs inside the download, so cancel() reaches the service while its own step is under
        // way. The cancelled row therefore needs at least one progress report before the download
        // finishes.
        auto progress = [&](double fraction) {
            fractions.push_back(fraction);
            if (tamper == Tamper::cancel)
                service.cancel();
        };
        QCOMPARE(taskFailure::messageOf(service.download(progress)), message);

        const QString target = root() + QStringLiteral("/updates/1.0.0.exe");
        // exists() follows links, and outside.bin is still there, so in the row with the linked
        // part file this also demands that the link itself is gone.
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".part")));
        QVERIFY(!service.busy());
        if (tamper == Tamper::linkedPart)
            QCOMPARE(readBytes(outside), QByteArray("kept"));
        // An empty message marks the one row that succeeds; the failing rows must leave neither a
        // package file nor a remembered path.
        if (!message.isEmpty()) {
            QVERIFY(!QFileInfo::exists(target));
            QVERIFY(!service.package());
            return;
        }
        QCOMPARE(service.package(), std::optional<QString>(target));
        QCOMPARE(readBytes(target), bytes);
        QVERIFY(!fractions.empty());
        // Equal neighbours are allowed, but progress may never go back, and the last report must
        // be exactly 1.0.
        QVERIFY(std::is_sorted(fractions.begin(), fractions.end()));
        QCOMPARE(fractions.back(), 1.0);
    }

    // One step at a time per service, one download at a time in the process, no download
    // before a check and no installation before a download.
    void oneStepAtATime()
    {
        publish(newVersion, packageBytes(2 * 1024 * 1024));
        UpdateService first(parts());
        UpdateService second(parts());
        QCOMPARE(taskFailure::messageOf(second.download({})), notReadyMessage);
        QCOMPARE(taskFailure::messageOf(second.install()), QStringLiteral("安装包尚未准备好"));
        // The check is started but not awaited, so it is still under way when the next line asks
        // the same service for another.
        auto checking = taskFailure::settle(first.check());
        QCOMPARE(taskFailure::messageOf(first.check()), QStringLiteral("更新任务正在进行"));
        QVERIFY(!QCoro::waitFor(std::move(checking)).failure);
        QCOMPARE(taskFailure::messageOf(second.check()), QString());

        auto running = taskFailure::settle(first.download({}));
        // The second service has finished its own check by now, so this refusal can only come from
        // the download running in the first one. Once that ends, the same call succeeds.
        QCOMPARE(taskFailure::messageOf(second.download({})), notReadyMessage);
        QCOMPARE(taskFailure::messageOf(first.install()), QStringLiteral("安装包尚未准备好"));
        QVERIFY(!QCoro::waitFor(std::move(running)).failure);
        QCOMPARE(taskFailure::messageOf(second.download({})), QString());
    }

    // A service that goes while it downloads gives the download up, part file and all, so the
    // next service may download.
    void serviceGoesWhileDownloading()
    {
        publish(newVersion, packageBytes(8 * 1024 * 1024));
        auto leaving = std::make_unique<UpdateService>(parts());
        QCOMPARE(taskFailure::messageOf(leaving->check()), QString());
        // Destroys the service from within its own download, so the rest of that download must not
        // rely on the service object. A further report would be harmless here, as resetting an
        // empty pointer does nothing.
        auto goAway = [&leaving](double) { leaving.reset(); };
        QCOMPARE(taskFailure::messageOf(leaving->download(goAway)), QStringLiteral("已取消下载"));
        QVERIFY(!QFileInfo::exists(root() + QStringLiteral("/updates/1.0.0.exe.part")));

        // Succeeds only if the abandoned download also gave up the process-wide claim that
        // oneStepAtATime() tests.
        UpdateService next(parts());
        prepareDownloaded(next);
    }

    // The service goes away while the package arrives: no package, no part file.
    void connectionCut()
    {
        // Large enough that much of the package is still unsent at the first progress report; a
        // small one could already have arrived in full, and stopping the service would then cut
        // nothing.
        publish(newVersion, packageBytes(48 * 1024 * 1024));
        UpdateService service(parts());
        QCOMPARE(taskFailure::messageOf(service.check()), QString());
        auto cut = [this](double) {
            if (m_service)
                m_service.reset();
        };
        QCOMPARE(taskFailure::messageOf<ConnectionFailure>(service.download(cut)),
            QStringLiteral("无法连接更新服务器"));
        QVERIFY(!QFileInfo::exists(root() + QStringLiteral("/updates/1.0.0.exe.part")));
        QVERIFY(!QFileInfo::exists(root() + QStringLiteral("/updates/1.0.0.exe")));
        QVERIFY(!service.package());
        // The tests declared after this one publish again and need a running service.
        startService();
    }

    void install()
    {
        publish(newVersion, packageBytes(4096));
        UpdateService service(parts());
        prepareDownloaded(service);
        const QString installed = taskFailure::messageOf(service.install());
        QCOMPARE(installed, QString());

        const QStringList attempts = attemptFolders();
        QCOMPARE(attempts.size(), 1);
        const QString id = attempts.first();
        // The whole name must match: thirteen digits, a hyphen and at least one digit, as in
        // 1234567890123-7.
        QVERIFY(QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("\\d{13}-\\d+")))
                    .match(id)
                    .hasMatch());
        const QString attempt = root() + QStringLiteral("/updates/") + id;
        const QString updaterName = QString::fromLatin1(updaterFileName());
        // The updater is copied into the attempt folder, and the start checked below uses that
        // copy, not the installed file.
        QCOMPARE(readBytes(attempt + u'/' + updaterName), QByteArray("updater program"));

        // Parsed and written again because the plan is compared byte for byte, and the served file
        // may be spaced differently from dumpJson() output.
        const QByteArray manifest = dumpJson(
            parseJson(readBytes(m_service->dataDirectory() + QStringLiteral("/releases/latest.json"))));
        const QString package = QDir::toNativeSeparators(root() + QStringLiteral("/updates/1.0.0.exe"));
        // Key order matters in this comparison, so a field added to or moved in the plan has to
        // change here too.
        const QByteArray plan = "{\"id\":\"" + id.toUtf8()
            + "\",\"sourceVersion\":\"0.9.1\",\"targetVersion\":\"1.0.0\"," + "\"manifest\":" + manifest
            + ",\"package\":\"" + package.toUtf8() + "\",\"pid\":4242,\"state\":\"prepared\"}";
        QCOMPARE(readBytes(attempt + QStringLiteral("/plan.json")), plan);
        QCOMPARE(readBytes(root() + QStringLiteral("/active.json")), "{\"id\":\"" + id.toUtf8() + "\"}");

        QCOMPARE(m_started.size(), std::size_t(1));
        QCOMPARE(m_started[0].program, QDir::toNativeSeparators(attempt + u'/' + updaterName));
        QCOMPARE(m_started[0].arguments,
            QStringList { QDir::toNativeSeparators(attempt + QStringLiteral("/plan.json")) });
        QCOMPARE(m_quits, 1);
    }

    void installRefused_data()
    {
        QTest::addColumn<bool>("fromCopy"); // the program runs outside the installation folder
        QTest::addColumn<bool>("updaterStarts");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("attempts"); // attempt folders left behind
        QTest::addColumn<bool>("linkedPointer"); // active.json's temporary file is a link
        // No attempt folder may remain: the place the program runs from is refused before anything
        // is prepared. The other two rows fail later and leave their one attempt behind.
        QTest::newRow("not installed by the installer")
            << true << true << QStringLiteral("请先使用正式安装包安装到默认目录，再使用软件内更新") << 0
            << false;
        QTest::newRow("updater does not start")
            << false << false << QStringLiteral("无法启动更新程序") << 1 << false;
        QTest::newRow("a link where active.json is written")
            << false << true << QStringLiteral("更新目录不可使用链接") << 1 << true;
    }

    void installRefused()
    {
        QFETCH(bool, fromCopy);
        QFETCH(bool, updaterStarts);
        QFETCH(QString, message);
        QFETCH(int, attempts);
        QFETCH(bool, linkedPointer);
        if (fromCopy)
            m_executableFolder = m_folders->filePath(QStringLiteral("copy/PalmCraft"));
        const QString outside = m_folders->filePath(QStringLiteral("outside.json"));
        if (linkedPointer) {
            writeBytes(outside, "kept");
            QVERIFY(QDir().mkpath(root()));
            // The link has to exist before install() writes the pointer; outside.json then shows
            // whether anything was written through it.
            QVERIFY(QFile::link(outside, root() + QStringLiteral("/active.json.tmp")));
        }
        m_updaterStarts = updaterStarts;
        publish(newVersion, packageBytes(4096));
        UpdateService installing(parts());
        prepareDownloaded(installing);

        QCOMPARE(taskFailure::messageOf(installing.install()), message);
        QVERIFY(!QFileInfo::exists(root() + QStringLiteral("/active.json")));
        QCOMPARE(attemptFolders().size(), qsizetype(attempts));
        QCOMPARE(m_quits, 0);
        // Entries are allowed only in the row whose updater refuses to start. In the row with the
        // link, m_started must be empty, so the failure over active.json has to come before the
        // updater is started.
        QVERIFY(m_started.empty() || !updaterStarts);
        QVERIFY(!installing.busy());
        if (linkedPointer)
            QCOMPARE(readBytes(outside), QByteArray("kept"));
    }
    // Answers that the local service never gives, from the scripted server behind TLS on port 443.
    void scriptedAnswers_data()
    {
        // Qt calls this function before init() runs for the first row, so it may use only what
        // initTestCase() prepared, such as m_signedPackage.
        QTest::addColumn<bool>("downloading"); // the answer is the package's; else the manifest's
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("message");
        const QString timeout = QStringLiteral("更新服务器响应超时");
        const QString cut = QStringLiteral("无法连接更新服务器");

        // The service must treat a redirect as a failure and not follow it; the same answer serves
        // a manifest row and a package row.
        ScriptedAnswer redirect = ScriptedAnswer::body(302, {}, "text/plain");
        redirect.headers.append(
            std::pair<QByteArray, QByteArray>("Location", "https://127.0.0.1/elsewhere.json"));
        QTest::newRow("manifest redirected") << false << redirect << QStringLiteral("暂时无法检查更新");
        QTest::newRow("manifest head never comes") << false << ScriptedAnswer::silence() << timeout;
        QTest::newRow("manifest stops after its head")
            << false << ScriptedAnswer::headThenSilence() << timeout;
        // The body is over the limit too, yet the message is the one for a failed check, so the
        // status has to be judged ahead of the size.
        QTest::newRow("manifest refused, with a long body")
            << false << ScriptedAnswer::body(404, QByteArray(manifestByteLimit + 1, ' '))
            << QStringLiteral("暂时无法检查更新");
        QTest::newRow("manifest too large")
            << false << ScriptedAnswer::body(200, QByteArray(manifestByteLimit + 1, ' '))
            << QStringLiteral("更新清单过大");

        QTest::newRow("package redirected") << true << redirect << QStringLiteral("安装包下载失败");
        ScriptedAnswer unframed;
        // Without a length, the closing connection marks the end of the body, so the size can only
        // be held against the signed manifest. The chunks of 1000 and 299000 bytes add up to the
        // announced 300000; the next row sends one byte more.
        unframed.framing = ScriptedAnswer::Framing::Close;
        unframed.chunks = { { m_signedPackage.first(1000) }, { m_signedPackage.sliced(1000) } };
        QTest::newRow("package without a length") << true << unframed << QString();
        ScriptedAnswer longer = unframed;
        longer.chunks.push_back({ "x" });
        QTest::newRow("package without a length, too long")
            << true << longer << QStringLiteral("下载超出声明大小");
        ScriptedAnswer dropped;
        // Sends 150000 of the 300000 announced bytes and then drops the connection, which must
        // read as a connection failure.
        dropped.chunks = { { m_signedPackage.first(m_signedPackage.size() / 2) } };
        dropped.contentLength = m_signedPackage.size();
        dropped.ending = ScriptedAnswer::Ending::Drop;
        QTest::newRow("package cut in the middle") << true << dropped << cut;
        ScriptedAnswer stalled = dropped;
        // The same half package with the connection left open: nothing signals an error, so only a
        // time limit can end the download.
        stalled.ending = ScriptedAnswer::Ending::HoldOpen;
        QTest::newRow("package stops in the middle") << true << stalled << timeout;
    }

    void scriptedAnswers()
    {
        QFETCH(bool, downloading);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, message);
        m_service.reset(); // the relay takes its port
        ScriptedHttpServer server;
        server.setHandler([&](const RecordedRequest &request) {
            // In package rows the manifest request gets the genuine signed manifest, so the check
            // succeeds and the scripted answer meets the download. In manifest rows the scripted
            // answer goes to any request.
            const bool manifest = request.target == QByteArray(manifestPath);
            return manifest && downloading ? ScriptedAnswer::body(200, m_signedManifest) : answer;
        });
        TlsRelay relay(server.port());
        QVERIFY(relay.listen(443));
        // Short limits let the silent rows end within seconds. They must be set before parts()
        // hands them to the service.
        m_limits = { std::chrono::seconds(2), std::chrono::seconds(2), std::chrono::seconds(2),
            std::chrono::seconds(2) };

        UpdateService service(parts());
        const QString checked = taskFailure::messageOf(service.check());
        if (!downloading) {
            QCOMPARE(checked, message);
            return;
        }
        QCOMPARE(checked, QString());
        QCOMPARE(taskFailure::messageOf(service.download({})), message);
        QVERIFY(!QFileInfo::exists(root() + QStringLiteral("/updates/1.0.0.exe.part")));
        QCOMPARE(QFileInfo::exists(root() + QStringLiteral("/updates/1.0.0.exe")), message.isEmpty());
    }

    // A host that takes the connection but never completes TLS: the connection limit
    // ends the check, long before the limit on the head would.
    void connectingIsLimited()
    {
        m_service.reset(); // the silent server takes its port
        QTcpServer silent;
        // The connection is accepted at TCP level, but nothing ever answers the TLS greeting.
        QVERIFY(listenOnLoopback(silent, 443));
        m_limits = UpdateLimits {};
        m_limits.connect = std::chrono::seconds(1);
        // With an hour allowed for the head, an end within the ten seconds below cannot come from
        // that limit.
        m_limits.head = std::chrono::hours(1);

        UpdateService service(parts());
        bool ended = false;
        QString message;
        auto checking = [&]() -> QCoro::Task<> {
            auto settling = taskFailure::settle(service.check());
            const taskFailure::Settled settled = co_await settling;
            try {
                if (settled.failure)
                    std::rethrow_exception(settled.failure);
            } catch (const TimeoutFailure &failure) {
                // Only a timeout fills the message; another failure, or none, leaves it empty and
                // fails the last comparison. The general catch lets the coroutine reach ended =
                // true in those cases too.
                message = failure.message();
            } catch (...) {
            }
            ended = true;
        };
        auto running = checking();
        // The wait is bounded, so a check that never ends shows up as a failed test and not as a
        // hang.
        const bool endedInTime = QTest::qWaitFor([&] { return ended; }, 10000);
        service.cancel(); // so that a check still waiting ends before the test does
        // The coroutine refers to local variables of this test, so it must have ended before an
        // assertion may return; endedInTime is therefore judged only afterwards.
        QTRY_VERIFY(ended);
        QVERIFY(endedInTime);
        QCOMPARE(message, QStringLiteral("更新服务器响应超时"));
    }
};

// Starts an event loop application without a GUI, which is enough for the sockets and timers used
// here.
QTEST_GUILESS_MAIN(TestUpdateService)
#include "test_update_service.moc"
