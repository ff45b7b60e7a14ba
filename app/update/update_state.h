#pragma once

#include "update/release_info.h"

#include <QString>

#include <optional>

enum class UpdatePhase { idle, downloading, ready, installing };

// "UpdatePhase.idle" and so on.
QString toString(UpdatePhase phase);

// What the update banner shows. A copy with some fields changed is the next state.
struct UpdateState
{
    UpdatePhase phase = UpdatePhase::idle;
    std::optional<ReleaseInfo> release; // being downloaded or ready
    double progress = 0.0;              // 0 to 1; 1 when ready
    bool mandatory = false;             // the running version is below the release's minimum
    bool installAtShiftClose = false;
    bool dismissed = false;         // hidden by the cashier; not stored
    std::optional<QString> message; // the last install failure

    bool operator==(const UpdateState &) const = default;
};
