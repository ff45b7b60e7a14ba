/*
 * Reads single values from recorded payloads, giving zero or nothing where the type does not fit.
 * The readers share one lookup that treats a non-object, a missing key and a null alike.
 */
#include "domain/events/payload_values.h"

#include "domain/base/money.h"

#include <limits>

namespace {

// The pointer leads into the given object, so use it only while that object lives unchanged.
const Json *fieldOf(const Json &object, const char *key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

} // namespace

qint64 payloadInt(const Json &object, const char *key)
{
    const Json *value = fieldOf(object, key);
    if (value == nullptr || !value->is_number()) {
        return 0;
    }
    // Whole numbers stay out of the double path, because a double cannot tell all neighbouring
    // integers apart above 2^53.
    if (value->is_number_integer()) {
        // An unsigned value beyond the signed range is no amount of money anyone recorded.
        return value->is_number_unsigned()
                       && value->get<quint64>() > static_cast<quint64>(std::numeric_limits<qint64>::max())
                   ? 0
                   : value->get<qint64>();
    }
    return truncateToInt64(value->get<double>());
}

std::optional<QString> payloadText(const Json &object, const char *key)
{
    const Json *value = fieldOf(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    // The number 42 reads as the text 42, while text made of spaces alone counts as absent.
    const QString text =
        QString::fromStdString(value->is_string() ? value->get<std::string>() : dumpJson(*value)).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

std::optional<QString> payloadString(const Json &object, const char *key)
{
    const Json *value = fieldOf(object, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(value->get<std::string>());
}
