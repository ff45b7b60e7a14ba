#pragma once

#include "startup/stored_credentials.h"

#include <QString>

#include <variant>

// What the cashier typed or pasted to connect this register to a server.
struct ServerEnrolmentForm
{
    QString serverUrl;
    QString token;
    QString organizationId;
    QString branchId;
    QString registerId;
    QString userId;
    QString receiptPrefix;
    QString organizationName;
    QString branchName;
    QString registerName;
};

// The credentials of a complete form, or the message that says what is missing. Blanks around
// pasted values are dropped; empty names take the plain defaults.
std::variant<StoredCredentials, QString> credentialsFromServerForm(const ServerEnrolmentForm &form);
