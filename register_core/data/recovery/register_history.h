#pragma once

#include "domain/events/event.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class Clock;
class PullClient;

// What a register enrolled again brings back from the server into its database file before it
// opens: its own events, acknowledged, so that its past sales, refunds, shifts and reports are
// there, and receipt and sequence numbers that continue after the last ones the server saw. The
// business's other events (catalogue, customers, other registers) come with the first pull, which
// starts from the beginning of the log.
class RegisterHistory final
{
public:
    RegisterHistory(PullClient &client, const Clock &clock);

    // Nothing happens to a file that already holds events of its own, nor to one that cannot be
    // read (start-up then shows what is wrong with it). Returns how many events were brought. A
    // server that fails, answers another business's events or never ends its log throws, and the
    // file keeps no event of the attempt.
    QCoro::Task<int> bringInto(QString databasePath, Identity identity);

    // True when the file holds none of the register's own events yet: missing, or new and empty.
    static bool needsHistory(const QString &databasePath);

private:
    struct Log
    {
        // This register's events only: a business's whole log need not sit in memory.
        std::vector<Event> own;
        // The server's record of this register's numbers, from the last page that had one.
        std::optional<Json> progress;
    };

    QCoro::Task<Log> downloadLog(Identity identity);

    PullClient &_client;
    const Clock &_clock;
};
