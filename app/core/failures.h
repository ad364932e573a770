#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The text form of any failure: its message where it has one, "未知错误" for
// something that is not an exception at all.
[[nodiscard]] QString failureText(const std::exception_ptr &failure);

// Every failure carries one message for the learner, in Chinese. Screens show
// failures by their text form; `what()` gives the same text in UTF-8.
class Failure : public std::exception {
public:
    explicit Failure(QString message);

    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] virtual QString text() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Bad data: malformed JSON, a lesson that fails validation, bad Base64.
class FormatFailure : public Failure {
    using Failure::Failure;
};

// Input the learner can act on (no microphone, a recording too short): the
// message is shown as it stands, where other format failures get a screen's own text.
class InputFailure : public FormatFailure {
    using FormatFailure::FormatFailure;
};

// A value of the wrong JSON type.
class TypeFailure : public Failure {
    using Failure::Failure;
};

// An operation that is not possible now.
class StateFailure : public Failure {
    using Failure::Failure;
};

// An argument outside what the operation accepts.
class ArgumentFailure : public Failure {
    using Failure::Failure;
};

// A file or folder could not be read, written, renamed or checked.
class FileSystemFailure : public Failure {
    using Failure::Failure;
};

class TimeoutFailure : public Failure {
    using Failure::Failure;
};

// The network failed or the client was closed before an answer came.
class ConnectionFailure : public Failure {
    using Failure::Failure;
};

// A failure of a teaching or other cloud request, shown to the learner as is.
class TeachingFailure : public Failure {
    using Failure::Failure;
};

// The cloud service answered with a status other than 200.
class CloudFailure : public TeachingFailure {
public:
    CloudFailure(QString message, int status);
    [[nodiscard]] int status() const { return m_status; }

private:
    int m_status;
};

// A failed speech call; keeps the answer body for the voice controller.
class VoiceFailure : public CloudFailure {
public:
    VoiceFailure(QString message, int status, QByteArray body);
    [[nodiscard]] const QByteArray &body() const { return m_body; }

private:
    QByteArray m_body;
};
