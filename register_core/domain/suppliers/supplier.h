#pragma once

#include "domain/base/json.h"
#include "domain/suppliers/visit_schedule.h"

#include <QString>
#include <QStringList>

#include <optional>

// A business the shop buys from.
struct Supplier
{
    QString id;
    QString name;
    std::optional<QString> contact;
    std::optional<QString> phone;
    std::optional<QString> notes;
    VisitSchedule schedule;
    std::optional<QString> email;
    QStringList productIds;
    qint64 balance = 0; // owed to the supplier: unpaid deliveries minus payments
    bool active = true; // a deactivated supplier stays for the history

    // Present and not blank.
    static bool has(const std::optional<QString> &text);
};
