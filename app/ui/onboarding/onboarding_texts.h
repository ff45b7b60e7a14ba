#pragma once

#include "domain/business/business_type.h"
#include "ui/onboarding/onboarding_types.h"

#include <QString>

#include <optional>
#include <vector>

// A tile of the wizard: its key, title, subtitle and icon name.
struct OnboardingTile
{
    QString key;
    QString title;
    QString subtitle;
    QString icon;
};

// The message shown when a step's writes failed and nothing of it was stored.
QString onboardingStorageProblem(const QString &detail);
QString catalogStartSummary(const std::optional<CatalogStart> &start);
OnboardingTile businessTypeTile(BusinessType type);
// The six modules in the order of the tiles and the summary.
const std::vector<OnboardingTile> &moduleTiles();
// The labels of the side list of steps.
const std::vector<OnboardingTile> &sideSteps();
