#pragma once

#include "domain/events/event.h"

// An event of another register, as a pull hands it to the stores.
inline Event pulledEvent(EventType type, const Json &payload, Timestamp occurredAt,
                         const QString &source = QStringLiteral("register"),
                         const QString &id = QStringLiteral("01pulled0000000000000000000"))
{
    return Event(id, type, QStringLiteral("org"), QStringLiteral("branch"), QStringLiteral("other-register"),
                 QStringLiteral("user"), source, 1, occurredAt, payload);
}
