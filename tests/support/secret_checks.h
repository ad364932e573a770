#pragma once

#include "app/core/failures.h"
#include "app/core/secrets.h"

#include <QByteArray>
#include <QFile>
#include <QMetaType>
#include <QString>
#include <QTemporaryDir>

#include <exception>

namespace secretChecks {

// Sealed bytes made wrong in one way.
using Damage = QByteArray (*)(QByteArray sealed);

inline QByteArray flipped(QByteArray bytes, qsizetype index)
{
    bytes[index] = static_cast<char>(bytes[index] ^ 0x01);
    return bytes;
}

inline const QString protectionFailed = QStringLiteral("Windows凭据保护失败");

// The message of the failure of type F that `call` raises, or a marker.
template<typename F, typename Call> QString failureOf(Call call)
{
    try {
        call();
    } catch (const F &failure) {
        return failure.message();
    } catch (const std::exception &other) {
        return QStringLiteral("other failure: ") + QString::fromUtf8(other.what());
    }
    return QStringLiteral("no failure");
}

inline QString refusalOfUnprotect(const QString &text)
{
    return failureOf<StateFailure>([&] { (void)unprotectSecret(text); });
}

// A fresh configuration root for one test, so that a key file of this platform is
// made anew and its damage stays local.
class KeyHome final {
public:
    KeyHome()
        : m_previous(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root()));
    }
    ~KeyHome() { qputenv("XDG_CONFIG_HOME", m_previous); }
    KeyHome(const KeyHome &) = delete;
    KeyHome &operator=(const KeyHome &) = delete;

    [[nodiscard]] QString root() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

} // namespace secretChecks

Q_DECLARE_METATYPE(secretChecks::Damage)
