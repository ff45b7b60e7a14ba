#pragma once

#include "data/history/history_match.h" // plainAmountText: one writing of plain amounts
#include "domain/cash/currency.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// The small texts the shift and cash screens share.

// "3:07 p. m.": the local clock time on a 12-hour dial, 0 and 12 written 12.
QString cashHour(const QDateTime &local);
// "Lunes 5 de mayo · 9:05 a. m.": the time as given, never converted.
QString formatShiftDate(const QDateTime &local);
// "$1,000", "$0.50", "US$0.25": a bill's or coin's face value.
QString denominationLabel(const Currency &currency, const Denomination &denomination);
// "Cuadra", "Faltan $20.00 MXN" or "Sobran $20.00 MXN" for counted minus expected.
QString differenceText(const Currency &currency, qint64 difference);
// The name trimmed and cut at its first run of blanks.
QString firstNameOf(const QString &name);
