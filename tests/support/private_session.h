#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <array>
#include <optional>
#include <utility>

// A runtime folder and a home of this process's own, handed on to every program it
// starts: instance locks, sockets, keys, settings and caches never meet those of another
// program on the machine (a developer's app, the same test in another build). A member
// of the test object, declared first, serves for the whole program; the variables come
// back as they were when it goes.
class PrivateSession final {
public:
    PrivateSession()
    {
        const QByteArray home = QFile::encodeName(m_home.path());
        const QByteArray runtime = QFile::encodeName(m_runtime.path()); // 0700, as the session's is
        const std::array<std::pair<const char *, QByteArray>, 5> values { {
            { "HOME", home },
            { "XDG_RUNTIME_DIR", runtime },
            { "XDG_CONFIG_HOME", home + "/.config" },
            { "XDG_CACHE_HOME", home + "/.cache" },
            { "XDG_DATA_HOME", home + "/.local/share" },
        } };
        for (std::size_t index = 0; index < values.size(); ++index) {
            const char *name = values[index].first;
            m_previous[index]
                = { name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt };
            qputenv(name, values[index].second);
        }
    }
    ~PrivateSession()
    {
        for (const auto &[name, value] : m_previous) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    PrivateSession(const PrivateSession &) = delete;
    PrivateSession &operator=(const PrivateSession &) = delete;

private:
    QTemporaryDir m_home;
    QTemporaryDir m_runtime;
    std::array<std::pair<const char *, std::optional<QByteArray>>, 5> m_previous;
};
