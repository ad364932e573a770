// The order of overlapping saves, seen through inotify.

#include "app/data/storage.h"
#include "tests/support/file_bytes.h"
#include "tests/support/sample_history.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

QByteArray historyBytes(const std::vector<StudyTurn> &turns)
{
    return dumpJson(sampleHistory::historyJson(turns));
}

// Records in kernel order when a file of one folder is opened and when a file is
// renamed into it, so that overlapping writes show.
class FolderEvents final {
public:
    explicit FolderEvents(const QString &folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_MOVED_TO);
    }
    ~FolderEvents() { ::close(m_fd); }
    FolderEvents(const FolderEvents &) = delete;
    FolderEvents &operator=(const FolderEvents &) = delete;

    QStringList take()
    {
        QStringList events;
        alignas(inotify_event) char buffer[16384];
        ssize_t length;
        while ((length = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (char *at = buffer; at < buffer + length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                if (event->len > 0) // events of the folder itself carry no name
                    events << (event->mask & IN_OPEN ? QStringLiteral("open ") : QStringLiteral("rename "))
                            + QString::fromUtf8(event->name);
                at += sizeof(inotify_event) + event->len;
            }
        }
        return events;
    }

private:
    int m_fd;
};

} // namespace

class TestStoragePosix final : public QObject {
    Q_OBJECT

private slots:
    void backToBackSavesRunInCallOrder()
    {
        QTemporaryDir folder;
        LocalStore store(folder.path());
        FolderEvents events(folder.path());
        // A large first write gives a second write that started early time to overtake it.
        auto first = store.saveHistory(sampleHistory::history(1, 300));
        const auto second = sampleHistory::history(2, 2);
        auto last = store.saveHistory(second);
        QCoro::waitFor(first);
        QCoro::waitFor(last);

        // No overlap, and the second list last: the second write opened its .tmp
        // file only after the first had been renamed into place.
        const QStringList once { "open history.json.tmp", "rename history.json" };
        QCOMPARE(events.take().join(u','), (once + once).join(u','));
        QCOMPARE(readBytes(store.path(QStringLiteral("history.json"))), historyBytes(second));
    }
};

QTEST_GUILESS_MAIN(TestStoragePosix)
#include "test_storage_posix.moc"
