#pragma once

#include <QObject>

// How many backups of one service are under way. `settled` comes from the event loop once the last
// one ended, never from inside the backup that ended.
class BackupsUnderWay final : public QObject
{
    Q_OBJECT

public:
    int count() const { return _count; }
    void begin() { ++_count; }
    void end();

signals:
    void settled();

private:
    int _count = 0;
};
