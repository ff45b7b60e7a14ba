#include "data/events/summaries_after_recording.h"

#include "data/events/event_log.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(summaryCatchUpLog, "lumaro.summaries")

} // namespace

SummariesAfterRecording::SummariesAfterRecording(SQLite::Database &connection, EventLog &log)
    : _catchUp(connection)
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
    _scheduled = false;
    try {
        _catchUp.catchUp();
    } catch (const std::exception &error) {
        qCWarning(summaryCatchUpLog) << "no se pudieron poner al día los resúmenes:" << error.what();
    }
}
