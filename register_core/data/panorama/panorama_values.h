#pragma once

#include "domain/base/json.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// Lenient readers of sale payload values: a payload from another register or the server may lack
// a value or carry it in another type, and such a value counts as 0 (or absent) instead of
// hiding the whole dashboard.
double panoramaReal(const Json &object, const char *key);
// A number made integer by truncation toward zero.
qint64 panoramaWhole(const Json &object, const char *key);
std::optional<qint64> panoramaOptionalWhole(const Json &object, const char *key);
std::optional<QString> panoramaText(const Json &object, const char *key);
