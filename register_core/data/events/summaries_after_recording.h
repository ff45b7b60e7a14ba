#pragma once

#include "data/database/summary_catch_up.h"

#include <QObject>

#include <chrono>
#include <memory>

namespace SQLite {
class Database;
}

class EventLog;
class Timer;
class TimerFactory;

// Brings the summaries and the learning history up to date after recordings, never inside their
// commits, and for a run of recordings at once: each catch-up waits for the disk, and a sale every
// few seconds would otherwise pay that wait each time. It runs once the register has recorded
// nothing for a short quiet time, or when the event loop turns with a batch of recordings waiting. Nothing is
// lost meanwhile: every reader catches up first, and a catch-up that fails or never ran (the program ended)
// is run again from the mark, at the next try or the next open.
class SummariesAfterRecording final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds quietTime{5000};
    static constexpr int batchSize = 10;

    SummariesAfterRecording(SQLite::Database &connection, EventLog &log, TimerFactory &timers);
    ~SummariesAfterRecording() override;

private:
    void noteRecorded();
    void afterRecordings();
    void catchUp();

    SummaryCatchUp _catchUp;
    std::unique_ptr<Timer> _quiet;
    int _waiting = 0;
    bool _scheduled = false;
};
