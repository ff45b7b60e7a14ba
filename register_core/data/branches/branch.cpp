/*
 * Builds a Branch from one JSON object, passing its values in the struct's field order.
 */
#include "branch.h"

Branch Branch::fromJson(const Json &json)
{
    return Branch{jsonString(json, "id"), jsonString(json, "name"), jsonString(json, "receiptPrefix"),
                  jsonOptionalBool(json, "isDefault").value_or(false),
                  jsonOptionalBool(json, "isMine").value_or(false)};
}
