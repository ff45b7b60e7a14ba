#pragma once

#include "domain/base/timestamp.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace SQLite {
class Column;
class Statement;
} // namespace SQLite

// Conversions between the records' Qt values and SQLite's UTF-8 columns and parameters.
std::string utf8(const QString &text);
QString textOf(const SQLite::Column &column);
// The column's UTF-8 text where SQLite holds it, valid until the row moves on: for values read or
// compared in place, many rows at a time.
std::string_view columnView(const SQLite::Column &column);
QString columnText(SQLite::Statement &row, const char *name);
void bindText(SQLite::Statement &statement, int index, const QString &text);
std::optional<QString> optionalText(const SQLite::Column &column);
std::optional<qint64> optionalInt(const SQLite::Column &column);
std::optional<double> optionalDouble(const SQLite::Column &column);
std::optional<Timestamp> optionalTime(const SQLite::Column &column);
// Bind NULL for an absent value.
void bindOptional(SQLite::Statement &statement, int index, const std::optional<QString> &text);
void bindOptional(SQLite::Statement &statement, int index, const std::optional<qint64> &value);
void bindOptional(SQLite::Statement &statement, int index, const std::optional<double> &value);
