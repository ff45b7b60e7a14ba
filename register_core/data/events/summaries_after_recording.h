#pragma once

#include "data/database/summary_catch_up.h"

#include <QObject>

class AppDatabase;
class EventLog;

// Brings the summaries and the learning history up to date once the event loop turns after a
// recording: never inside the recording's commit, and once for a run of recordings. A catch-up that
// fails is tried again after the next recording, and every reader catches up first anyway. The copy
// of the write-ahead log back into the file, when owed, runs here too, before the catch-up: the
// first commit into the emptied log waits for the disk once more, and that is then the catch-up's,
// not the next sale's.
class SummariesAfterRecording final : public QObject
{
    Q_OBJECT

public:
    SummariesAfterRecording(AppDatabase &database, EventLog &log);

private:
    void catchUp();

    AppDatabase &_database;
    SummaryCatchUp _catchUp;
    bool _scheduled = false;
};
