#pragma once

#include "domain/events/event.h"

#include <QString>

// Builds events as this register, another register or the server would hand them over, with the
// time and source a test chooses and ids that sort in creation order.
class TestEvents final
{
public:
    explicit TestEvents(QString branchId = QStringLiteral("branch-1"),
                        QString registerId = QStringLiteral("register-2"))
        : _branchId(std::move(branchId))
        , _registerId(std::move(registerId))
    {
    }

    Event make(EventType type, Json payload, Timestamp at, const QString &source = QStringLiteral("register"))
    {
        return makeAs(_branchId, _registerId, type, std::move(payload), at, source);
    }

    Event makeAs(const QString &branchId, const QString &registerId, EventType type, Json payload,
                 Timestamp at, const QString &source = QStringLiteral("register"))
    {
        ++_count;
        return Event(QStringLiteral("evt-%1").arg(_count, 6, 10, QLatin1Char('0')), type,
                     QStringLiteral("org-1"), branchId, registerId, QStringLiteral("user-1"), source, _count,
                     at, std::move(payload));
    }

private:
    QString _branchId;
    QString _registerId;
    qint64 _count = 0;
};

// The smallest `product.saved` payload a register records, ready for a test to extend.
inline Json productPayload(const QString &id, const QString &code, const QString &description,
                           qint64 price = 1000, qint64 cost = 600)
{
    return Json{{"productId", id.toStdString()},
                {"code", code.toStdString()},
                {"description", description.toStdString()},
                {"price", price},
                {"cost", cost}};
}
