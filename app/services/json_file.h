#pragma once

#include "domain/base/json.h"

#include <QString>

#include <optional>

// Small settings and state files: JSON written whole.

// None when the file does not exist. Throws UserError when it cannot be read and TypeError when
// it is not JSON.
std::optional<Json> readJsonFile(const QString &path);

// Creates the folder when missing and replaces the file in one step (a temporary file renamed
// over it), so a reader sees the old content or the new, never half. False when it failed.
bool writeJsonFile(const QString &path, const Json &json);
