#pragma once

#include "domain/timestamp.h"

#include <QString>

#include <optional>
#include <string>

namespace SQLite {
class Column;
class Statement;
} // namespace SQLite

// Conversions between the records' Qt values and SQLite's UTF-8 columns and parameters.
std::string utf8(const QString &text);
QString textOf(const SQLite::Column &column);
std::optional<QString> optionalText(const SQLite::Column &column);
std::optional<qint64> optionalInt(const SQLite::Column &column);
std::optional<Timestamp> optionalTime(const SQLite::Column &column);
// Binds NULL for an absent text.
void bindOptional(SQLite::Statement &statement, int index, const std::optional<QString> &text);
// Binds NULL for an absent number.
void bindOptional(SQLite::Statement &statement, int index, const std::optional<qint64> &number);
