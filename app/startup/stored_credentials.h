#pragma once

#include "domain/events/event.h"

#include <QString>

#include <optional>

class RandomSource;
class UlidGenerator;

// Who this register is and how it reaches its server, as enrolment left it. The token is a
// secret: it stays in an owner-only file and is never logged or shown.
struct StoredCredentials
{
    // Empty when the account gives no name, and always for a register without a server.
    QString organizationName;
    QString branchName;
    QString registerName;
    // Empty when the register runs without a server.
    QString token;
    Identity identity;
    // The server's base address; empty without a server.
    QString serverUrl;

    bool hasServer() const { return !token.isEmpty(); }
    // The business name as the server's account gives it; none without a server or without a
    // name, so that the owner types the shop's own name instead of a stand-in.
    std::optional<QString> accountBusinessName() const;
    bool operator==(const StoredCredentials &) const = default;
};

// The credentials file in the data folder.
class StoredCredentialsFile final
{
public:
    static constexpr const char *fileName = "credencial.json";

    explicit StoredCredentialsFile(QString path);

    // None when the file does not exist. Throws UserError when it exists but cannot be read or
    // lacks a field, so that a damaged file is shown rather than silently replaced.
    std::optional<StoredCredentials> read() const;
    // Writes the whole file under a temporary name, readable by the owner only, and renames it
    // over the old one. Throws UserError when the folder cannot be written.
    void write(const StoredCredentials &credentials) const;

    const QString &path() const { return _path; }

private:
    QString _path;
};

// A register that works without a server: new ids for its organisation, branch, register and
// user, and a receipt prefix of its own.
StoredCredentials newLocalCredentials(UlidGenerator &ids);
