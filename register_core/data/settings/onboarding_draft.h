#pragma once

#include "domain/business/business_settings.h"
#include "domain/business/business_type.h"

#include <QString>

#include <optional>

// The business settings row as answered so far in the first-run wizard; absent = not answered.
struct OnboardingDraft
{
    std::optional<QString> businessName;
    std::optional<BusinessType> businessType;
    std::optional<bool> inventoryEnabled;
    std::optional<bool> creditEnabled;
    std::optional<bool> wholesaleEnabled;
    std::optional<bool> shiftsEnabled;
    bool modulesConfirmed = false;
    QString locale = QStringLiteral("es");
    bool onboardingDone = false;

    bool hasBusinessName() const { return businessName && !businessName->trimmed().isEmpty(); }
    // From here on the business settings can be read, before the wizard's later steps.
    bool businessStepsComplete() const { return hasBusinessName() && businessType && modulesConfirmed; }
};
