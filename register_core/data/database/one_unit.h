#pragma once

#include <QString>

#include <functional>
#include <optional>

class AppDatabase;

// Why a unit of writes stored nothing: the person's own message when the operation refused,
// otherwise the storage's text (a full disk, a locked file) for the screen to frame.
struct UnitFailure
{
    QString message;
    bool fromStorage = false;
};

// Runs `writes` in one savepoint, so that all of them are stored or none; a failure is returned,
// never thrown, so that a screen can show it and keep what the person typed.
std::optional<UnitFailure> storeAsOneUnit(AppDatabase &database, const std::function<void()> &writes);
