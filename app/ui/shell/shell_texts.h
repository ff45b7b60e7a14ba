#pragma once

#include "domain/base/timestamp.h"

#include <QString>

#include <optional>

class QTime;
class Register;
struct RegisterPause;
struct Shift;

// The shift line of the sign-in screen: "En pausa: Ana desde 12:05 a. m." while a cashier has
// stepped away, else "Turno abierto de Ana". `pausedAtLocal` is the pause in local time.
QString shiftLineText(const Shift &shift, const std::optional<RegisterPause> &pause);

// "h:mm a. m." on a 12-hour clock (0 and 12 show as 12).
QString twelveHourClock(const QTime &time);

// The place line of the sign-in screen: branch and register, the present ones joined with " · ".
QString placeLineText(const std::optional<QString> &branchName, const std::optional<QString> &registerName,
                      const QString &receiptPrefix);

// The unsent events by type for support: "3 sale.recorded · 1 product.saved (rechazado)".
QString pendingEventsDiagnostic(Register &reg);

// The menu group and the sale-screen section of a tool.
QString toolGroupOf(const QString &toolId);
std::optional<QString> sectionOfGroup(const QString &group);
std::optional<QString> toolSectionOf(const QString &toolId);
