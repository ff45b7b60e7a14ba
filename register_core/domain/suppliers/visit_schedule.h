#pragma once

#include "domain/base/json.h"

#include <QDate>
#include <QString>

#include <optional>
#include <set>

// When a route salesman comes: on fixed weekdays, or every so many days from a date.
struct VisitSchedule
{
    std::set<int> weekdays; // 1 = Monday … 7 = Sunday
    std::optional<int> everyDays;
    std::optional<QDate> since;

    static VisitSchedule fromJson(const Json &object);
    Json toJson() const;

    // A period without its starting date tells nothing, so it counts as empty.
    bool isEmpty() const { return weekdays.empty() && (!everyDays || !since); }
    bool visitsOn(const QDate &day) const;
    QString describe() const;

    bool operator==(const VisitSchedule &) const = default;
};
