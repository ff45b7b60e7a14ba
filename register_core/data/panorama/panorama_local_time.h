#pragma once

#include "domain/base/timestamp.h"

#include <QDate>
#include <QHash>

// Local calendar values of instants. Reading the zone is slow next to the rest of the dashboard's
// work, and a zone's offset only changes on a quarter hour, so the offset is kept per quarter hour.
class PanoramaLocalTime final
{
public:
    struct Local
    {
        QDate date;
        int weekday = 1; // Monday 1 to Sunday 7
        int hour = 0;
    };

    Local of(Timestamp at);
    // The local midnight that begins the calendar day of `at`.
    static Timestamp midnightOf(Timestamp at);

private:
    QHash<qint64, qint64> _offsetSeconds;
};
