#pragma once

#include "app/core/json.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

// Largest release manifest read, in UTF-8 bytes.
inline constexpr qsizetype manifestByteLimit = 65536;
// Largest installer package a manifest may announce: 2^31 bytes.
inline constexpr qint64 packageByteLimit = qint64(1) << 31;

// What a manifest is checked against. Fixed at build time in the app; tests and the
// tool bring their own.
struct UpdateTrust final {
    QString publicKey; // Base64 text of the 32-byte Ed25519 key that signs manifests
    QString updateHost; // host name that serves the packages
    QString runningVersion;

    // The build's key, the host of the build's update origin and the app's version.
    [[nodiscard]] static UpdateTrust fromBuild();
};

// A release manifest that passed the signature check and every field rule.
struct UpdateRelease final {
    Json manifest; // the whole envelope as parsed, unsigned members included
    Json release;
    QString version;
    QUrl url;
    qint64 bytes = 0;
    QString digest; // SHA-256 of the package, 64 lowercase hexadecimal characters
    QString notes;

    // Checks the manifest (UTF-8 JSON text) step by step; the first broken rule decides
    // the format failure's message.
    [[nodiscard]] static UpdateRelease verify(QByteArrayView manifest, const UpdateTrust &trust);

    // Fails (format failure) unless the file has exactly `bytes` bytes and the digest;
    // reads it on a worker thread.
    [[nodiscard]] QCoro::Task<> verifyFile(QString file) const;
};

// -1, 0 or 1 as version `a` is older than, equal to or newer than `b`; a format
// failure when either is not three plain decimal numbers joined by points.
[[nodiscard]] int compareVersions(const QString &a, const QString &b);

// The signed form of a JSON value, as UTF-8: object keys in the order of their UTF-16
// code units, no whitespace, numbers and strings each in one fixed spelling.
[[nodiscard]] QByteArray canonicalJson(const Json &value);

// SHA-256 of the file's whole content as 64 lowercase hexadecimal characters. Blocks
// while it reads: call it off the event loop.
[[nodiscard]] QString fileSha256(const QString &path);
