#pragma once

#include "domain/base/timestamp.h"

#include <QString>

#include <vector>

// One event of this register's own activity: when it happened and its dotted type key.
struct ActivityEvent
{
    Timestamp occurredAt;
    QString type;
};

// Where the usage report counts sales and module activity from.
class ActivitySource
{
public:
    virtual ~ActivitySource() = default;
    // The register's own events (none pulled from other registers) of the counted types since
    // the given time.
    virtual std::vector<ActivityEvent> since(Timestamp from) = 0;
};
