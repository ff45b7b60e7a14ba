/*
 * Answers whether first-run setup is pending by reading the settings draft.
 */
#include "ui/onboarding/onboarding_gate.h"

#include "data/settings/business_settings_repository.h"

bool needsOnboarding(const BusinessSettingsRepository &settings)
{
    return !settings.readDraft().onboardingDone;
}
