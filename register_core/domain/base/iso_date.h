#pragma once

#include <QDate>
#include <QString>

#include <optional>

// Calendar dates as supplier and purchase records write them: "0987-03-05".
QString isoDate(const QDate &date);
// Reads "2025-06-01" (a date-time text gives its date); anything unreadable gives nothing.
std::optional<QDate> parseIsoDate(const QString &text);
