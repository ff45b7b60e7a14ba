/*
 * Reads single values out of JSON maps without failing on their shape. The readers share one
 * lookup that gives null for a missing key or a value that is no map, and each then checks the
 * type before converting.
 */
#include "data/panorama/panorama_values.h"

#include <cmath>

namespace {

const Json *panoramaValueOf(const Json &object, const char *key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

} // namespace

double panoramaReal(const Json &object, const char *key)
{
    const Json *value = panoramaValueOf(object, key);
    return value != nullptr && value->is_number() ? value->get<double>() : 0.0;
}

std::optional<qint64> panoramaOptionalWhole(const Json &object, const char *key)
{
    const Json *value = panoramaValueOf(object, key);
    if (value == nullptr || !value->is_number()) {
        return std::nullopt;
    }
    // Integers skip the double, which would lose digits beyond 2^53.
    if (value->is_number_integer()) {
        return value->get<qint64>();
    }
    // Drops the fraction on either side of zero: 2.7 gives 2 and -2.7 gives -2.
    return static_cast<qint64>(std::trunc(value->get<double>()));
}

qint64 panoramaWhole(const Json &object, const char *key)
{
    return panoramaOptionalWhole(object, key).value_or(0);
}

std::optional<QString> panoramaText(const Json &object, const char *key)
{
    const Json *value = panoramaValueOf(object, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(value->get<std::string>());
}
