#pragma once

#include "domain/base/json.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <string_view>

// Lenient readers of sale payload values: a payload from another register or the server may lack
// a value or carry it in another type, and such a value counts as 0 (or absent) instead of
// hiding the whole dashboard.
double panoramaReal(const Json &object, const char *key);
// A number made integer by truncation toward zero.
qint64 panoramaWhole(const Json &object, const char *key);
std::optional<qint64> panoramaOptionalWhole(const Json &object, const char *key);
std::optional<QString> panoramaText(const Json &object, const char *key);

// Hashes text and views of it alike, so sets and maps keyed by text are searched with a view of a
// row's text, without a copy.
struct PanoramaTextHash
{
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
