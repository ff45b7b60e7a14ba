#pragma once

#include "domain/base/json.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

// One page of the events the server offers after a cursor.
struct PullResult
{
    // Each an event in its pushed/pulled JSON form.
    std::vector<Json> events;
    // The position after the last event of this page.
    QString cursor;
    bool hasMore = false;
    // The server's record of this register's progress, when it sent one.
    std::optional<Json> registerProgress;
};

// The road from the server's event log to this register.
class PullClient
{
public:
    virtual ~PullClient() = default;

    virtual QCoro::Task<PullResult> pull(QString cursor) = 0;
};
