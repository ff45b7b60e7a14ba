#pragma once

#include "domain/business/business_type.h"

#include <QString>

#include <optional>

// The wizard's steps, in the order the owner walks them.
enum class OnboardingStep {
    businessInfo,
    businessType,
    modules,
    currencies,
    catalog,
    done,
};

inline constexpr int onboardingStepCount = 6;

// Where the first products come from.
enum class CatalogStart {
    baseCatalog,
    importFile,
    panel,
    empty,
};

// The six module switches of the wizard.
struct OnboardingModules
{
    bool inventory = true;
    bool credit = true;
    bool wholesale = false;
    bool shifts = true;
    bool customers = true;
    bool suppliers = false;
};

// What the wizard hands the shell when the owner starts selling.
struct OnboardingResult
{
    QString businessName;
    std::optional<BusinessType> businessType;
    OnboardingModules modules;
};
