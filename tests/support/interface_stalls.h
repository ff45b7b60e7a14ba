#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTimer>

#include <algorithm>

// A timer ticking on the interface thread every few milliseconds while it lives: the longest gap
// between two ticks (or from the last one to now) is how long that thread was held.
class InterfaceStalls final
{
public:
    InterfaceStalls()
    {
        _sinceLast.start();
        QObject::connect(&_tick, &QTimer::timeout,
                         [this] { _longestMs = std::max(_longestMs, _sinceLast.restart()); });
        _tick.start(5);
    }

    qint64 longestMs() const { return std::max(_longestMs, _sinceLast.elapsed()); }

private:
    QTimer _tick;
    QElapsedTimer _sinceLast;
    qint64 _longestMs = 0;
};

// A backup file the file system refuses to read, whoever reads it: the memory of the reading
// process at address zero, which is never mapped.
inline bool makeUnreadableBackup(const QString &path)
{
    return QFile::link(QStringLiteral("/proc/self/mem"), path);
}
