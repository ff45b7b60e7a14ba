/*
 * Turns the log's recorded signal into one queued catch-up: the first signal raises a flag and
 * posts the call, and further signals are ignored until it runs.
 */
#include "data/events/summaries_after_recording.h"

#include "data/database/app_database.h"
#include "data/events/event_log.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(summaryCatchUpLog, "lumaro.summaries")

} // namespace

SummariesAfterRecording::SummariesAfterRecording(AppDatabase &database, EventLog &log)
    : _database(database)
    , _catchUp(database.connection())
{
    connect(&log, &EventLog::recorded, this, [this] {
        if (!_scheduled) {
            _scheduled = true;
            QMetaObject::invokeMethod(this, &SummariesAfterRecording::catchUp, Qt::QueuedConnection);
        }
    });
}

void SummariesAfterRecording::catchUp()
{
    // Lowered before the work, so a recording that arrives from here on, or after a failure, posts
    // a new catch-up.
    _scheduled = false;
    _database.checkpointIfDue();
    try {
        _catchUp.catchUp();
    } catch (const std::exception &error) {
        qCWarning(summaryCatchUpLog) << "no se pudieron poner al día los resúmenes:" << error.what();
    }
}
