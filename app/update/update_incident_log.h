#pragma once

#include "domain/base/json.h"

#include <QString>

class Clock;

// Refused installers, one line of compact JSON each ("at", "kind", then the fields). Kept below
// its size limit by dropping the older half.
class UpdateIncidentLog final
{
public:
    static constexpr qint64 defaultLimit = 262144;

    UpdateIncidentLog(QString path, const Clock &clock, qint64 limit = defaultLimit);

    // Never throws: a log that cannot be written loses the line.
    void record(const QString &kind, const Json &fields);

    const QString &path() const { return _path; }

private:
    void trim();

    QString _path;
    const Clock &_clock;
    qint64 _limit;
};
