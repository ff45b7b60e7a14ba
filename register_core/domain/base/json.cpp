/*
 * Reads typed values out of JSON and turns a mismatch into a TypeError that names the key. The
 * keyed readers test presence first, then check the type themselves or pass the element to a
 * jsonAs reader. The optional readers give nothing for an absent key, yet still throw when a
 * present value has the wrong type.
 */
#include "domain/base/json.h"

#include "domain/base/errors.h"
#include "domain/base/money.h"

namespace {

// Since it never returns, a reader may end in a call to it without a return statement.
[[noreturn]] void fail(const char *key, const char *expected)
{
    const QString name = QString::fromUtf8(key);
    throw TypeError(
        name, QString::fromUtf8("El dato «%1» falta o no es %2").arg(name, QString::fromUtf8(expected)));
}

// A parent that is not an object throws instead of giving false, so even the optional readers fail
// on a list or a text.
bool isPresent(const Json &object, const char *key)
{
    if (!object.is_object()) {
        fail(key, "parte de un objeto");
    }
    const auto found = object.find(key);
    return found != object.end() && !found->is_null();
}

} // namespace

Json parseJson(std::string_view text)
{
    try {
        return Json::parse(text);
    } catch (const Json::exception &) {
        // The text as a whole is at fault, so the error carries an empty key.
        throw TypeError(QString(), QString::fromUtf8("El texto no es JSON válido"));
    }
}

std::string dumpJson(const Json &value)
{
    // Invalid UTF-8 is written as the replacement character, where the library's default handler
    // would throw. Non-ASCII letters stay unescaped.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The reference points into the object, so it must not outlive it; the same holds for jsonObject
// and jsonArray.
const Json &jsonField(const Json &object, const char *key)
{
    if (!isPresent(object, key)) {
        fail(key, "un valor");
    }
    return object.at(key);
}

QString jsonAsString(const Json &value, const char *key)
{
    if (!value.is_string()) {
        fail(key, "texto");
    }
    return QString::fromStdString(value.get_ref<const std::string &>());
}

qint64 jsonAsInt(const Json &value, const char *key)
{
    // The library counts unsigned values as integers too, and parses non-negative numbers as
    // unsigned. So -5 returns here, 5 passes the next test, and 9223372036854775808 throws rather
    // than wrapping to a negative.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<qint64>();
    }
    if (value.is_number_unsigned() && value.get<quint64>() <= static_cast<quint64>(INT64_MAX)) {
        return static_cast<qint64>(value.get<quint64>());
    }
    fail(key, "un entero");
}

// Integers are accepted too, but beyond 2^53 a double may not hold them exactly.
double jsonAsNumber(const Json &value, const char *key)
{
    if (!value.is_number()) {
        fail(key, "un número");
    }
    return value.get<double>();
}

QString jsonString(const Json &object, const char *key)
{
    if (!isPresent(object, key)) {
        fail(key, "texto");
    }
    return jsonAsString(object.at(key), key);
}

qint64 jsonInt(const Json &object, const char *key)
{
    if (!isPresent(object, key)) {
        fail(key, "un entero");
    }
    return jsonAsInt(object.at(key), key);
}

double jsonNumber(const Json &object, const char *key)
{
    if (!isPresent(object, key)) {
        fail(key, "un número");
    }
    return jsonAsNumber(object.at(key), key);
}

bool jsonBool(const Json &object, const char *key)
{
    if (!isPresent(object, key) || !object.at(key).is_boolean()) {
        fail(key, "verdadero o falso");
    }
    return object.at(key).get<bool>();
}

const Json &jsonObject(const Json &object, const char *key)
{
    if (!isPresent(object, key) || !object.at(key).is_object()) {
        fail(key, "un objeto");
    }
    return object.at(key);
}

const Json &jsonArray(const Json &object, const char *key)
{
    if (!isPresent(object, key) || !object.at(key).is_array()) {
        fail(key, "una lista");
    }
    return object.at(key);
}

// A missing key or a value that is not text already fails in jsonString; only text that does not
// parse reaches the last line.
Timestamp jsonTimestamp(const Json &object, const char *key)
{
    const QString text = jsonString(object, key);
    if (const std::optional<Timestamp> parsed = Timestamp::tryParseIso(text)) {
        return *parsed;
    }
    fail(key, "una fecha válida");
}

std::optional<QString> jsonOptionalString(const Json &object, const char *key)
{
    return isPresent(object, key) ? std::optional(jsonAsString(object.at(key), key)) : std::nullopt;
}

std::optional<qint64> jsonOptionalInt(const Json &object, const char *key)
{
    return isPresent(object, key) ? std::optional(jsonAsInt(object.at(key), key)) : std::nullopt;
}

std::optional<double> jsonOptionalNumber(const Json &object, const char *key)
{
    return isPresent(object, key) ? std::optional(jsonAsNumber(object.at(key), key)) : std::nullopt;
}

std::optional<bool> jsonOptionalBool(const Json &object, const char *key)
{
    return isPresent(object, key) ? std::optional(jsonBool(object, key)) : std::nullopt;
}

std::optional<Timestamp> jsonOptionalTimestamp(const Json &object, const char *key)
{
    return isPresent(object, key) ? std::optional(jsonTimestamp(object, key)) : std::nullopt;
}

qint64 jsonTruncated(const Json &object, const char *key)
{
    const Json &value = jsonField(object, key);
    // Integers skip the double, which would turn 9007199254740993 into 9007199254740992.
    return value.is_number_integer() ? jsonAsInt(value, key) : truncateToInt64(jsonAsNumber(value, key));
}

qint64 jsonRounded(const Json &object, const char *key)
{
    const Json &value = jsonField(object, key);
    return value.is_number_integer() ? jsonAsInt(value, key) : roundToInt64(jsonAsNumber(value, key));
}

std::optional<qint64> jsonOptionalTruncated(const Json &object, const char *key)
{
    return isPresent(object, key) ? std::optional(jsonTruncated(object, key)) : std::nullopt;
}
