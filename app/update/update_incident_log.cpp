/*
 * Appends each incident as one JSON line to a log file and cuts the file down once it has outgrown
 * its limit. record() closes its handle before it calls trim(), because trim() takes the size from
 * disk and replaces the file under the same path.
 */
#include "update_incident_log.h"

#include "domain/base/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

UpdateIncidentLog::UpdateIncidentLog(QString path, const Clock &clock, qint64 limit)
    : _path(std::move(path))
    , _clock(clock)
    , _limit(limit)
{
}

void UpdateIncidentLog::record(const QString &kind, const Json &fields)
{
    try {
        Json line = Json::object();
        line["at"] = _clock.now().toIso().toStdString();
        line["kind"] = kind.toStdString();
        // Copied after "at" and "kind", so a field with one of those names would replace the value
        // set above.
        for (const auto &[key, value] : fields.items()) {
            line[key] = value;
        }
        QDir().mkpath(QFileInfo(_path).absolutePath());
        QFile file(_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            return;
        }
        file.write(QByteArray::fromStdString(dumpJson(line) + "\n"));
        file.close();
        trim();
    } catch (...) {
        // A lost incident line must not stop the update service.
    }
}

void UpdateIncidentLog::trim()
{
    QFile file(_path);
    if (file.size() <= _limit || !file.open(QIODevice::ReadOnly)) {
        return;
    }
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    // Five lines give 2, so the first two go and three stay. A single line gives 0 and is kept
    // whatever its size.
    const qsizetype from = lines.size() / 2;
    // The old log stays in place until commit(), so a rewrite that fails halfway loses nothing.
    QSaveFile rewritten(_path);
    if (!rewritten.open(QIODevice::WriteOnly)) {
        return;
    }
    for (qsizetype i = from; i < lines.size(); ++i) {
        rewritten.write(lines.at(i));
        rewritten.write("\n");
    }
    rewritten.commit();
}
