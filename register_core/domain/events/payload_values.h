#pragma once

#include "domain/base/json.h"

#include <QString>

#include <optional>

// Lenient readers of recorded payloads. A payload written by an older or newer version may hold
// a value of another type; a read model takes what it can instead of refusing the whole event.

// A number truncated toward zero; anything else (absent included) is 0.
qint64 payloadInt(const Json &object, const char *key);
// Any present value as trimmed text (a number as its JSON text); absent when that is empty.
std::optional<QString> payloadText(const Json &object, const char *key);
// The value only when it is JSON text, untrimmed; absent otherwise.
std::optional<QString> payloadString(const Json &object, const char *key);
