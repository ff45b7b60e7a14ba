/*
 * Checks how a department is written to its event payload and read back. Reading trims the name,
 * treats a missing active flag as true and needs both id and name. Errors are compared by the key
 * they name.
 */
#include "domain/events/department_events.h"

#include "domain/base/errors.h"
#include "register_core/domain/domain_builders.h"

#include <gtest/gtest.h>

TEST(DepartmentSaved, payloadAlwaysCarriesTheMargin)
{
    Department department{QStringLiteral("dep-1"), QString::fromUtf8("Lácteos"), true, std::nullopt};
    // With no margin the key is still written, as null, so clearing a margin is visible in the
    // event.
    EXPECT_EQ(dumpJson(departmentSavedPayload(department)),
              R"({"departmentId":"dep-1","name":"Lácteos","active":true,"marginPercent":null})");
    department.marginPercent = 30;
    department.active = false;
    EXPECT_EQ(departmentSavedFromJson(departmentSavedPayload(department)), department);
}

TEST(DepartmentSaved, readsLenientlyButRequiresIdAndName)
{
    const Department read = departmentSavedFromJson(
        parseJson(R"({"departmentId":"d","name":"  Abarrotes  ","marginPercent":25.9})"));
    EXPECT_EQ(read.name, QStringLiteral("Abarrotes"));
    EXPECT_TRUE(read.active);
    // 25.9 loses its fraction, while a margin sent as text is refused in the rows below.
    EXPECT_EQ(read.marginPercent, 25);

    struct Row
    {
        const char *json, *key;
    };
    const Row rows[] = {{R"({"name":"x"})", "departmentId"},
                        {R"({"departmentId":"d","name":7})", "name"},
                        {R"({"departmentId":"d","name":"x","marginPercent":"30"})", "marginPercent"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(typeErrorKey([&] { departmentSavedFromJson(parseJson(row.json)); }),
                  QString::fromLatin1(row.key));
    }
}
