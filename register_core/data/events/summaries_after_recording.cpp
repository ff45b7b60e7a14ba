#include "data/events/summaries_after_recording.h"

#include "data/events/event_log.h"
#include "net/timer_factory.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(summaryCatchUpLog, "lumaro.summaries")

} // namespace

SummariesAfterRecording::SummariesAfterRecording(SQLite::Database &connection, EventLog &log,
                                                 TimerFactory &timers)
    : _catchUp(connection)
    , _quiet(timers.create([this] { catchUp(); }))
{
    connect(&log, &EventLog::recorded, this, [this] { noteRecorded(); });
}

SummariesAfterRecording::~SummariesAfterRecording() = default;

void SummariesAfterRecording::noteRecorded()
{
    ++_waiting;
    // Once per turn of the event loop, however many events a unit recorded.
    if (!_scheduled) {
        _scheduled = true;
        QMetaObject::invokeMethod(this, &SummariesAfterRecording::afterRecordings, Qt::QueuedConnection);
    }
}

void SummariesAfterRecording::afterRecordings()
{
    _scheduled = false;
    if (_waiting >= batchSize) {
        catchUp();
    } else {
        _quiet->start(quietTime, TimerMode::singleShot);
    }
}

void SummariesAfterRecording::catchUp()
{
    _waiting = 0;
    _quiet->stop();
    try {
        _catchUp.catchUp();
    } catch (const std::exception &error) {
        qCWarning(summaryCatchUpLog) << "no se pudieron poner al día los resúmenes:" << error.what();
    }
}
