/*
 * Converts between Qt or optional values and SQLite columns and parameters, with NULL standing for
 * an absent value in the optional variants.
 */
#include "data/sql_values.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// The plain form does not tell NULL from empty text; use optionalText where that matters.
QString textOf(const SQLite::Column &column)
{
    return QString::fromStdString(column.getString());
}

std::string_view columnView(const SQLite::Column &column)
{
    // The text first: asking for it may convert the value, and the size is the converted one.
    const char *text = column.getText();
    // The length comes from SQLite, so text containing a zero byte is not cut short.
    return {text, static_cast<std::size_t>(column.getBytes())};
}

QString columnText(SQLite::Statement &row, const char *name)
{
    return textOf(row.getColumn(name));
}

void bindText(SQLite::Statement &statement, int index, const QString &text)
{
    statement.bind(index, utf8(text));
}

// An empty string stays a present value; only NULL gives nothing.
std::optional<QString> optionalText(const SQLite::Column &column)
{
    return column.isNull() ? std::nullopt : std::optional(textOf(column));
}

std::optional<qint64> optionalInt(const SQLite::Column &column)
{
    return column.isNull() ? std::nullopt : std::optional(column.getInt64());
}

std::optional<double> optionalDouble(const SQLite::Column &column)
{
    return column.isNull() ? std::nullopt : std::optional(column.getDouble());
}

std::optional<Timestamp> optionalTime(const SQLite::Column &column)
{
    return column.isNull() ? std::nullopt : std::optional(Timestamp::parseIso(textOf(column)));
}

// NULL is bound explicitly because resetting an SQLite statement keeps its old bindings: a reused
// insert could otherwise repeat the ref of the row before.
void bindOptional(SQLite::Statement &statement, int index, const std::optional<QString> &text)
{
    if (text) {
        statement.bind(index, utf8(*text));
    } else {
        statement.bind(index);
    }
}

void bindOptional(SQLite::Statement &statement, int index, const std::optional<qint64> &value)
{
    if (value) {
        statement.bind(index, static_cast<int64_t>(*value));
    } else {
        statement.bind(index);
    }
}

void bindOptional(SQLite::Statement &statement, int index, const std::optional<double> &value)
{
    if (value) {
        statement.bind(index, *value);
    } else {
        statement.bind(index);
    }
}
