/*
 * Checks the JSON helpers: parsing and dumping must keep key order and number type, and the
 * readers must throw a TypeError that carries the key at fault. Optional readers treat a missing
 * key and null alike, but a value of the wrong type still fails.
 */
#include "domain/base/json.h"

#include "domain/base/errors.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs the reader and returns the key named by its TypeError, also requiring a message for the
// user. A call that succeeds gives a marker that matches no expected key; other exceptions pass
// through.
QString failingKey(const std::function<void()> &call)
{
    try {
        call();
    } catch (const TypeError &error) {
        EXPECT_FALSE(error.userMessage().isEmpty());
        return error.key();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(Json, keepsKeyOrderAndIntegersApartFromDoubles)
{
    const Json parsed = parseJson(R"({"z":4,"a":4.0,"m":-3,"t":"Ñandú"})");
    EXPECT_EQ(dumpJson(parsed), R"({"z":4,"a":4.0,"m":-3,"t":"Ñandú"})");
    EXPECT_EQ(jsonInt(parsed, "z"), 4);
    // The number reader accepts both 4.0 and the integer 4, whereas the integer reader refuses a
    // double even when it is whole, as the 7.0 case below shows.
    EXPECT_DOUBLE_EQ(jsonNumber(parsed, "a"), 4.0);
    EXPECT_DOUBLE_EQ(jsonNumber(parsed, "z"), 4.0);
    EXPECT_EQ(jsonString(parsed, "t"), QString::fromUtf8("Ñandú"));
}

TEST(Json, readersNameTheKeyThatIsMissingOrMistyped)
{
    // big is 2^64 - 1, above the signed 64-bit limit of 9223372036854775807, so it must be refused
    // instead of wrapping to -1.
    const Json object = parseJson(
        R"({"text":"x","int":7,"double":7.5,"whole":7.0,"flag":true,"null":null,"list":[1],"obj":{},"big":18446744073709551615})");
    struct Row
    {
        const char *name;
        std::function<void()> call;
        const char *key;
    };
    const Row rows[] = {
        {"missing text", [&] { jsonString(object, "absent"); }, "absent"},
        {"number as text", [&] { jsonString(object, "int"); }, "int"},
        {"null text", [&] { jsonString(object, "null"); }, "null"},
        {"double as integer", [&] { jsonInt(object, "double"); }, "double"},
        {"whole double as integer", [&] { jsonInt(object, "whole"); }, "whole"},
        {"integer beyond 64 bits", [&] { jsonInt(object, "big"); }, "big"},
        {"text as integer", [&] { jsonInt(object, "text"); }, "text"},
        {"text as number", [&] { jsonNumber(object, "text"); }, "text"},
        {"number as bool", [&] { jsonBool(object, "int"); }, "int"},
        {"list as object", [&] { jsonObject(object, "list"); }, "list"},
        {"object as list", [&] { jsonArray(object, "obj"); }, "obj"},
        {"text as time", [&] { jsonTimestamp(object, "text"); }, "text"},
        {"optional of wrong type", [&] { jsonOptionalInt(object, "text"); }, "text"},
        {"reading a key of a list", [&] { jsonString(Json::array(), "name"); }, "name"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(failingKey(row.call), QString::fromLatin1(row.key));
    }
}

TEST(Json, optionalReadersTakeMissingAndNullAsAbsent)
{
    const Json object = parseJson(R"({"null":null,"int":3,"at":"2025-03-07T18:04:05.120Z"})");
    EXPECT_FALSE(jsonOptionalString(object, "null").has_value());
    EXPECT_FALSE(jsonOptionalInt(object, "absent").has_value());
    EXPECT_EQ(jsonOptionalInt(object, "int"), 3);
    // The fraction .120 becomes 120000 microseconds after second 1741370645.
    EXPECT_EQ(jsonOptionalTimestamp(object, "at")->micros(), 1741370645120000);
    EXPECT_FALSE(jsonOptionalBool(object, "null").has_value());
}

TEST(Json, malformedTextIsATypeError)
{
    EXPECT_THROW(parseJson("{\"a\":"), TypeError);
    EXPECT_THROW(parseJson(""), TypeError);
}
