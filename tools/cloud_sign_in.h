#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class CloudClient;

// The login form's sign-in for the command-line tools: the token of the password
// login, set on the client and confirmed by the user record. The user name is
// trimmed as the form trims it; the password is sent as typed.
QCoro::Task<> signIn(CloudClient &cloud, QString username, QString password);
