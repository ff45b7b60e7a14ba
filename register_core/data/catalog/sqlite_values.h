/*
 * Carries values between SQLite and Qt types in both directions, so that absence survives the
 * round trip apart from zero and empty text.
 */
#pragma once

#include <QString>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <optional>

// Column readers and binders for the stores: text as QString (UTF-8 in the file), absent as NULL.

inline QString textOf(const SQLite::Column &column)
{
    // NULL comes out as empty text here; the optional reader keeps the two apart.
    return QString::fromStdString(column.getString());
}

inline std::optional<QString> optionalTextOf(const SQLite::Column &column)
{
    return column.isNull() ? std::nullopt : std::optional(textOf(column));
}

inline std::optional<qint64> optionalIntOf(const SQLite::Column &column)
{
    return column.isNull() ? std::nullopt : std::optional<qint64>(column.getInt64());
}

inline std::optional<double> optionalDoubleOf(const SQLite::Column &column)
{
    return column.isNull() ? std::nullopt : std::optional(column.getDouble());
}

inline void bindOptional(SQLite::Statement &statement, int index, const std::optional<QString> &value)
{
    if (value) {
        statement.bind(index, value->toStdString());
    } else {
        // Binding an index alone sets NULL. This matters on a reused statement, since a reset
        // keeps earlier bindings.
        statement.bind(index);
    }
}

inline void bindOptional(SQLite::Statement &statement, int index, const std::optional<qint64> &value)
{
    if (value) {
        // The two 64-bit types can be distinct on some platforms; the cast picks one overload of
        // `bind`.
        statement.bind(index, static_cast<int64_t>(*value));
    } else {
        statement.bind(index);
    }
}

inline void bindOptional(SQLite::Statement &statement, int index, const std::optional<double> &value)
{
    if (value) {
        statement.bind(index, *value);
    } else {
        statement.bind(index);
    }
}
