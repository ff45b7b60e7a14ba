/*
 * Reads, writes, tests and describes the days on which a supplier calls. A schedule can hold fixed
 * weekdays, an interval in days counted from a start date, or both, and visitsOn() accepts a day
 * that fits either. Reading JSON checks types but not meaning, so a weekday of 9 or an interval of
 * 0 can get in; the methods that use the values deal with those themselves.
 */
#include "domain/suppliers/visit_schedule.h"

#include "domain/base/iso_date.h"
#include "domain/base/money.h"

#include <QStringList>

#include <limits>

namespace {

// Any number, its fraction cut off; a figure no day count could be is left out.
std::optional<int> truncatedInt(const Json &value)
{
    if (!value.is_number()) {
        return std::nullopt;
    }
    const qint64 number =
        value.is_number_integer() ? value.get<qint64>() : truncateToInt64(value.get<double>());
    // Compared in 64 bits, before the cast: 3000000000 would otherwise wrap to a negative int.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(number);
}

QString weekdayName(int weekday)
{
    static const char *const names[] = {"lunes",   "martes",  "miércoles", "jueves",
                                        "viernes", "sábados", "domingos"};
    // Counts from Monday as 1, as QDate does, so 6 picks names[5], "sábados". The range test keeps
    // other numbers from reading outside the array.
    return weekday >= 1 && weekday <= 7 ? QString::fromUtf8(names[weekday - 1]) : QStringLiteral("?");
}

} // namespace

VisitSchedule VisitSchedule::fromJson(const Json &object)
{
    VisitSchedule schedule;
    if (!object.is_object()) {
        return schedule;
    }
    const auto weekdays = object.find("weekdays");
    if (weekdays != object.end() && weekdays->is_array()) {
        for (const Json &day : *weekdays) {
            if (const std::optional<int> number = truncatedInt(day)) {
                schedule.weekdays.insert(*number);
            }
        }
    }
    const auto every = object.find("everyDays");
    if (every != object.end()) {
        schedule.everyDays = truncatedInt(*every);
    }
    const auto since = object.find("since");
    if (since != object.end() && since->is_string()) {
        schedule.since = parseIsoDate(QString::fromStdString(since->get<std::string>()));
    }
    return schedule;
}

Json VisitSchedule::toJson() const
{
    // The weekdays are written even when there are none, while the other two keys appear only when
    // set.
    Json object{{"weekdays", Json(std::vector<int>(weekdays.begin(), weekdays.end()))}};
    if (everyDays) {
        object["everyDays"] = *everyDays;
    }
    if (since) {
        object["since"] = isoDate(*since).toStdString();
    }
    return object;
}

bool VisitSchedule::visitsOn(const QDate &day) const
{
    if (weekdays.count(day.dayOfWeek()) > 0) {
        return true;
    }
    // Rejecting zero here also protects the remainder below from a division by zero.
    if (!everyDays || *everyDays <= 0 || !since) {
        return false;
    }
    const qint64 days = since->daysTo(day);
    // With an interval of 7 from 1 March, 15 March is 14 days on and matches; 16 March leaves a
    // remainder of 1. A day 7 before the start divides evenly too, so the sign must be tested.
    return days >= 0 && days % *everyDays == 0;
}

QString VisitSchedule::describe() const
{
    if (!weekdays.empty()) {
        QStringList names;
        for (int weekday : weekdays) {
            names.append(weekdayName(weekday));
        }
        // The last name is taken off to follow " y ", as in "Pasa los lunes, miércoles y viernes".
        // The list has at least one name here, which takeLast() requires.
        const QString last = names.takeLast();
        if (names.isEmpty()) {
            return QStringLiteral("Pasa los ") + last;
        }
        return QStringLiteral("Pasa los ") + names.join(QStringLiteral(", ")) + QStringLiteral(" y ") + last;
    }
    if (!everyDays || *everyDays < 1) {
        return QStringLiteral("Sin día fijo");
    }
    if (*everyDays == 1) {
        return QStringLiteral("Pasa todos los días");
    }
    return QStringLiteral("Pasa cada %1 días").arg(*everyDays);
}
