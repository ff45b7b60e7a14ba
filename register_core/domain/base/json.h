#pragma once

#include "domain/base/timestamp.h"

#include <QString>
#include <QtGlobal>

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

// Every stored or sent JSON keeps its key order and tells integers (4) from doubles (4.0).
using Json = nlohmann::ordered_json;

// Parses text into JSON; malformed text throws TypeError.
Json parseJson(std::string_view text);
// Compact UTF-8 text of a value.
std::string dumpJson(const Json &value);

inline Json jsonValue(const QString &text)
{
    return text.toStdString();
}

// Typed readers of one key of an object. A missing key, a null or a value of another JSON type
// throws TypeError naming the key; the optional forms read a missing key or null as absent.
// Integers are only JSON integers: 4.0 is not an integer, so no amount is ever truncated.
const Json &jsonField(const Json &object, const char *key);
QString jsonString(const Json &object, const char *key);
qint64 jsonInt(const Json &object, const char *key);
double jsonNumber(const Json &object, const char *key);
bool jsonBool(const Json &object, const char *key);
const Json &jsonObject(const Json &object, const char *key);
const Json &jsonArray(const Json &object, const char *key);
Timestamp jsonTimestamp(const Json &object, const char *key);

// Any JSON number as a whole count: truncated toward zero, or rounded halves away from zero.
qint64 jsonTruncated(const Json &object, const char *key);
qint64 jsonRounded(const Json &object, const char *key);

std::optional<QString> jsonOptionalString(const Json &object, const char *key);
std::optional<qint64> jsonOptionalInt(const Json &object, const char *key);
std::optional<double> jsonOptionalNumber(const Json &object, const char *key);
std::optional<bool> jsonOptionalBool(const Json &object, const char *key);
std::optional<Timestamp> jsonOptionalTimestamp(const Json &object, const char *key);
std::optional<qint64> jsonOptionalTruncated(const Json &object, const char *key);

// Readers of a value already in hand (an element of an array); the key only names it in the error.
QString jsonAsString(const Json &value, const char *key);
qint64 jsonAsInt(const Json &value, const char *key);
double jsonAsNumber(const Json &value, const char *key);
