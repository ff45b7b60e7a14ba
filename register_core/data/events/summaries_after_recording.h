#pragma once

#include "data/database/summary_catch_up.h"

#include <QObject>

namespace SQLite {
class Database;
}

class EventLog;

// Brings the summaries and the learning history up to date once the event loop turns after a
// recording: never inside the recording's commit, and once for a run of recordings. A catch-up that
// fails is tried again after the next recording, and every reader catches up first anyway.
class SummariesAfterRecording final : public QObject
{
    Q_OBJECT

public:
    SummariesAfterRecording(SQLite::Database &connection, EventLog &log);

private:
    void catchUp();

    SummaryCatchUp _catchUp;
    bool _scheduled = false;
};
