#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// Pins the local time zone for a test and puts the old one back.
class LocalZone final
{
public:
    explicit LocalZone(const char *zone)
        : _old(qgetenv("TZ"))
        , _hadOld(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (_hadOld) {
            qputenv("TZ", _old);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }
    LocalZone(const LocalZone &) = delete;
    LocalZone &operator=(const LocalZone &) = delete;

private:
    QByteArray _old;
    bool _hadOld;
};
