#pragma once

#include <QString>

#include <optional>

// Why a PIN chosen twice cannot be kept: not four digits, or the two differ. None when it can.
std::optional<QString> pinPairProblem(const QString &pin, const QString &again);
