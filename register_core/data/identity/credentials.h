#pragma once

#include "domain/events/event.h"

#include <QString>

// What the register needs to talk to its server: the token, who it is, and how far it has pulled.
struct Credentials
{
    QString token;
    Identity identity;
    // "0" means from the beginning.
    QString pullCursor = QStringLiteral("0");

    bool operator==(const Credentials &) const = default;
};
